/*
 * Keeps one text file open between OpenCapture and CloseCapture; CaptureOpen guards it, and the
 * results of opening, writing and closing go through pc::IoCheck.
 */
#include "session/capture.h"

#include "pc/dos_file.h"
#include "pc/dos_path.h"
#include "pc/log.h"
#include "pc/program.h"
#include "session/door_state.h"
#include "session/drop_files.h"

namespace {

pc::TextFile CaptureFile;
bool CaptureOpen;

}  // namespace

std::string CaptureFileName() { return NodeConfig.CapturePath.Text() + "\\SXCAP" + IntToText(NodeNumber) + ".CAP"; }

void OpenCapture() {
  std::string name = CaptureFileName();
  pc::IoCheck(pc::FileExists(name) ? pc::AppendText(CaptureFile, name) : pc::CreateText(CaptureFile, name));
  CaptureOpen = true;
  pc::Log("capture on: " + pc::ShownHostPath(name));
}

void CloseCapture() {
  if (!CaptureOpen) return;
  // Cleared first, so a second close or a late write does nothing, even one reached from the calls
  // below.
  CaptureOpen = false;
  pc::Log("capture off: " + pc::ShownHostPath(CaptureFileName()));
  pc::IoCheck(pc::CloseText(CaptureFile));
}

void WriteCapture(std::string_view text) {
  if (CaptureOpen) pc::IoCheck(pc::WriteText(CaptureFile, text));
}
