// Reading the page's files.
#include "tools/serve/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/serve/web_http.h"

namespace serve {

bool ReadPageFile(const std::string& directory, const std::string& name, std::string& body, std::string& reason) {
  const std::string path = directory + "/" + name;
  // Without O_NONBLOCK, opening a fifo that has no writer would hang the server; with it the open
  // returns and the check below turns the fifo away.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // fstat looks at the opened file, so what is checked is what is read, even if the name is
  // replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > MaxPageFileBytes) {
    close(fd);
    reason = path + " is not a regular file of at most " + std::to_string(MaxPageFileBytes) + " bytes";
    return false;
  }
  body.assign(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < body.size()) {
    const ssize_t n = read(fd, body.data() + have, body.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  // A file that shrank after fstat gives a shorter body, without trailing zero bytes.
  body.resize(have);
  return true;
}

LoadedPage LoadPageFile(const std::string& directory, const std::string& name, const std::string& contentType) {
  LoadedPage page;
  std::string body;
  // On failure Response stays null and Reason says why.
  if (ReadPageFile(directory, name, body, page.Reason))
    page.Response = std::make_shared<const std::string>(HttpResponse(200, contentType, body));
  return page;
}

PageSet LoadPageFiles(const std::string& directory) {
  PageSet pages;
  // A file that cannot be loaded still gets its entry, and the rest are loaded all the same.
  for (const PageFile& file : PageFiles) pages[file.File] = LoadPageFile(directory, file.File, file.ContentType);
  return pages;
}

}  // namespace serve
