/*
 * Runs a table of host errno values through DosErrorFromErrno and compares each answer with a
 * literal DOS number.
 */
#include "pc/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pc {
namespace {

TEST(DosErrorFromErrno, MapsHostErrorsOntoDosErrorNumbers) {
  // EIO and ENOMEM have no case of their own in the mapping, so both check its default.
  struct Case {
    int Errno;
    int Dos;
  } cases[] = {
      {0, 0},          {ENOENT, 2},     {ENOTDIR, 3},    {ENAMETOOLONG, 3}, {ELOOP, 3},
      {EMFILE, 4},     {ENFILE, 4},     {EACCES, 5},     {EPERM, 5},        {EROFS, 5},
      {EISDIR, 5},     {ETXTBSY, 5},    {EEXIST, 5},     {EBUSY, 5},        {EBADF, 6},
      {EINVAL, 1},     {ENOSPC, 101},   {EDQUOT, 101},   {EFBIG, 101},      {EIO, 162},
      {ENOMEM, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.Errno), c.Dos) << "errno " << c.Errno;
}

}  // namespace
}  // namespace pc
