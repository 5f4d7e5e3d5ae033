/*
 * Runs ParseServeOptions on literal command lines and compares either the ServeOptions it fills or
 * the exact error text. The tests go through Parse, which supplies the program name and ties the
 * boolean result to the text: an accepted line gives "" and a refused one its reason. Each command
 * line is parsed into a ServeOptions of its own, so nothing set by one reaches the next. Refusals
 * are compared word for word, so rewording a message in the parser means changing it here too.
 */
#include "tools/serve/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace serve {
namespace {

// The arguments come by value because argv[0] is put in front of them; the parser reads from
// argv[1] on. The check inside fails when a refusal has no text or a success leaves some, so
// callers need to compare only the returned text.
std::string Parse(std::vector<const char*> args, ServeOptions& options) {
  args.insert(args.begin(), "quorla-serve");
  std::string error;
  const bool parsed = ParseServeOptions(static_cast<int>(args.size()), args.data(), options, error);
  EXPECT_EQ(parsed, error.empty());
  return error;
}

TEST(ServeOptions, ListenersStdinAndRloginAllowList) {
  ServeOptions o;
  // The brackets only keep an IPv6 host's colons apart from the port's: "[::1]:513" is stored as
  // host "::1".
  EXPECT_EQ(Parse({"--config", "q.conf", "--listen", "127.0.0.1:2323", "--rlogin", "[::1]:513",
                   "--rlogin-allow", "::ffff:10.0.0.5", "--nodes", "3"}, o), "");
  EXPECT_EQ(o.ListenPort, "2323");
  EXPECT_EQ(o.RloginHost, "::1");
  EXPECT_EQ(o.Nodes, 3);
  EXPECT_EQ(o.RloginAllow, std::vector<std::string>{"::ffff:10.0.0.5"});
  ServeOptions s;
  // Beside --stdin, --rlogin and --ssh stand without an address and say what the one caller
  // speaks. Without --stdin the same --rlogin needs HOST:PORT, as a refusal further down shows.
  EXPECT_EQ(Parse({"--config", "q.conf", "--stdin", "--rlogin"}, s), "");
  EXPECT_TRUE(s.Stdin && s.StdinRlogin);
  ServeOptions ssh;
  EXPECT_EQ(Parse({"--config", "q.conf", "--ssh", "127.0.0.1:2222"}, ssh), "");
  EXPECT_EQ(ssh.SshPort, "2222");
  ServeOptions stdinSsh;
  EXPECT_EQ(Parse({"--config", "q.conf", "--stdin", "--ssh"}, stdinSsh), "");
  EXPECT_TRUE(stdinSsh.StdinSsh);
}

TEST(ServeOptions, BalancersAndTheRloginNameField) {
  ServeOptions o;
  // --proxy-from may be repeated, and the addresses are kept in the order given.
  EXPECT_EQ(Parse({"--config", "q.conf", "--listen", "127.0.0.1:2323", "--proxy-from", "127.0.0.1", "--proxy-from",
                   "::1", "--rlogin-name", "client-user"}, o), "");
  EXPECT_EQ(o.ProxyFrom, (std::vector<std::string>{"127.0.0.1", "::1"}));
  EXPECT_EQ(o.RloginName, "client-user");
  ServeOptions d;
  EXPECT_EQ(Parse({"--config", "q.conf", "--listen", "127.0.0.1:2323"}, d), "");
  EXPECT_EQ(d.RloginName, "server-user");
  ServeOptions bad;
  // A host name is refused here, not looked up: the option takes numeric addresses only.
  EXPECT_EQ(Parse({"--config", "q", "--listen", "127.0.0.1:1", "--proxy-from", "lb.example"}, bad),
            "--proxy-from needs a numeric address, not 'lb.example'");
  ServeOptions field;
  EXPECT_EQ(Parse({"--config", "q", "--listen", "127.0.0.1:1", "--rlogin-name", "first"}, field),
            "--rlogin-name takes server-user or client-user, not 'first'");
}

TEST(ServeOptions, PathsHandedToDoorsAreAbsolute) {
  ServeOptions o;
  // Relative paths are joined to the working directory and tidied: "logs/../serve.log" ends as
  // serve.log directly under it, though the test makes no logs directory.
  EXPECT_EQ(Parse({"--config", "q.conf", "--log", "logs/../serve.log", "--door", "./quorla", "--listen",
                   "127.0.0.1:2323"}, o), "");
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(o.Config, here + "/q.conf");
  EXPECT_EQ(o.Log, here + "/serve.log");
  EXPECT_EQ(o.Door, here + "/quorla");
  ServeOptions absolute;
  EXPECT_EQ(Parse({"--config", "/etc/quorla/quorla.conf", "--listen", "127.0.0.1:2323"}, absolute), "");
  EXPECT_EQ(absolute.Config, "/etc/quorla/quorla.conf");
  // A path that was not given stays empty and does not turn into the working directory, since an
  // empty Log has a meaning of its own.
  EXPECT_EQ(absolute.Log, "");
}

// Some rows also pin which problem is reported. "--config --stdin" shows that an option is not
// taken as the file's name, and "--bogus" alone, which lacks --config too, shows that the unknown
// option is named first.
TEST(ServeOptions, RefusalsNameTheProblem) {
  struct Case {
    std::vector<const char*> Args;
    std::string Error;
  } cases[] = {
      {{"--listen", "127.0.0.1:1"}, "--config FILE is needed"},
      {{"--config", "q"}, "--listen, --rlogin, --web, --ssh or --stdin is needed"},
      {{"--config", "q", "--ssh", "0.0.0.0:22"}, "--ssh 0.0.0.0 is not loopback: add --public to allow it"},
      {{"--config", "q", "--stdin", "--rlogin", "--ssh"}, "--stdin takes one of --rlogin, --web and --ssh"},
      {{"--config", "q", "--listen", "0.0.0.0:2323"},
       "--listen 0.0.0.0 is not loopback: add --public to allow it"},
      {{"--config", "q", "--rlogin", "[::]:513"},
       "--rlogin :: is not loopback: add --public to allow it"},
      {{"--config", "q", "--listen", "2323"}, "--listen takes HOST:PORT, not '2323'"},
      {{"--config", "q", "--rlogin"}, "--rlogin needs HOST:PORT"},
      {{"--config", "q", "--stdin", "--listen", "127.0.0.1:1"},
       "--stdin takes no --listen, --rlogin, --web or --ssh address"},
      {{"--config", "q", "--web", "0.0.0.0:8080"}, "--web 0.0.0.0 is not loopback: add --public to allow it"},
      {{"--config", "q", "--web"}, "--web needs HOST:PORT"},
      {{"--config", "q", "--stdin", "--web", "--rlogin"}, "--stdin takes one of --rlogin, --web and --ssh"},
      {{"--config", "q", "--web", "127.0.0.1:1", "--web-origin", "bbs.example"},
       "--web-origin needs http://HOST[:PORT] or https://HOST[:PORT], not 'bbs.example'"},
      {{"--config", "q", "--web", "127.0.0.1:1", "--web-proxy", "proxy.example"},
       "--web-proxy needs a numeric address, not 'proxy.example'"},
      {{"--config", "q", "--stdin", "--nodes", "0"}, "--nodes takes a number from 1 to 255, not '0'"},
      {{"--config", "q", "--stdin", "--max-per-address", "0"}, "--max-per-address takes a number from 1 to 10000, not '0'"},
      {{"--config", "q", "--stdin", "--rlogin-allow", "bbs.example"},
       "--rlogin-allow needs a numeric address, not 'bbs.example'"},
      {{"--config", "--stdin"}, "--config needs a value"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    ServeOptions o;
    EXPECT_EQ(Parse(c.Args, o), c.Error);
  }
  // The address refused above is accepted once --public is there.
  ServeOptions open;
  EXPECT_EQ(Parse({"--config", "q", "--listen", "0.0.0.0:2323", "--public"}, open), "");
}

}  // namespace
}  // namespace serve
