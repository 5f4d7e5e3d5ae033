// The demo tree for the test fixtures, made by launch/'s own record builder.
#include "launch/testing/demo_tree.h"

#include "launch/demo_bbs.h"

namespace launch::testing {

DemoRecords DemoRecordsAt(const std::string& doorFileDirectory, const std::string& captureDirectory,
                          const std::string& messageArea) {
  NodeRecords records = DemoBbsRecords(DemoCaller(), {doorFileDirectory, captureDirectory, messageArea});
  return {records.Config, records.Door, records.OrderConfig};
}

bool WriteDemoTree(const std::string& dir, int node, const DemoRecords& records, std::string& error) {
  return WriteDemoBbsRecords(dir, node, {records.Config, records.Door, records.OrderConfig}, error);
}

}  // namespace launch::testing
