// Finding a node's sysop socket from the settings file.
#include <cctype>
#include <vector>

#include "host/options.h"
#include "host/sysop_socket.h"
#include "launch/settings_file.h"
#include "tools/sysop_client/sysop_client.h"

namespace sysop_client {

bool SocketDirectory(const std::string& config, std::string& directory, std::string& error) {
  std::vector<std::string> errors;
  const launch::SysopSettings settings = launch::ReadSettingsFile(config, errors);
  // Only the first problem is reported, and the caller's directory stays untouched on failure.
  if (!errors.empty()) return error = errors[0], false;
  if (settings.SysopSocketDirectory.empty()) return error = config + ": sysop_socket_directory is not set", false;
  directory = settings.SysopSocketDirectory;
  return true;
}

bool NamesNode(const std::string& operand) {
  // "12" and "12abc" count as nodes, "12/a.sock" and "./12" as paths. The cast is needed because
  // isdigit is undefined for negative characters.
  return !operand.empty() && std::isdigit(static_cast<unsigned char>(operand[0])) && operand.find('/') == std::string::npos;
}

bool NodeSocketPath(const std::string& operand, const std::string& config, std::string& path, std::string& error) {
  // A path is passed on as given, without reading the settings file or checking that it exists.
  if (!NamesNode(operand)) return path = operand, true;
  int node;
  std::string directory;
  // The number is checked first, so a bad one such as "300" is reported before the settings file
  // is read.
  if (!host::ReadNumber("NODE", operand, 1, 255, node, error) || !SocketDirectory(config, directory, error)) return false;
  path = host::SysopSocketPath(directory, node);
  return true;
}

}  // namespace sysop_client
