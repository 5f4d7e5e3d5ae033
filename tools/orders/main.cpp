// quorla-orders AREA COMMAND: the orders of a message area as people read
// them, while doors go on filing into it.
#include <unistd.h>

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/options.h"
#include "tools/orders/directory_watch.h"
#include "tools/orders/area.h"
#include "tools/orders/format.h"
#include "tools/orders/text.h"

namespace orders {

namespace {

// Turns the command line into one `Options` value, then reads an area or a directory of kept
// orders and prints the orders in the form asked for. Area orders stream one at a time through
// `Selection`, which filters by number and passes each on to `Print`. With `--follow`, `Main`
// hands over to a loop that never returns and calls `Print` itself. The directory watch must start
// before the first reading, and `Finish` must come after the last order taken. Refusals exit from
// the place they are found, with status 2 for usage and 1 for failures.
const char* const UsageFormat =
    "usage: quorla-orders AREA COMMAND [OPTIONS] [N...]\n"
    "       quorla-orders --unfiled DIR COMMAND [OPTIONS] [N...]\n"
    "\n"
    "Reads the orders Quorla files into a message area: HEADERS.DAT and one\n"
    "NNNNNNNN.msg text per order. Doors may file while it reads: it waits for\n"
    "their lock on HEADERS.DAT, and it never changes or creates a file there.\n"
    "\n"
    "Commands:\n"
    "  list            a table of the orders: number, date, time, to, from,\n"
    "                  subject and the first line of the description\n"
    "  show [N...]     orders N... whole (all orders when none is named), the\n"
    "                  colour codes as terminal colours or taken out\n"
    "  export --json [N...]\n"
    "                  one JSON object per line and order: number, to, from,\n"
    "                  subject, date, time, and lines (the text's lines), all in\n"
    "                  UTF-8 with the colour codes taken out\n"
    "  export --mbox [N...]\n"
    "                  one mail message per order in an mbox file: UTF-8 text\n"
    "                  (8bit), \"From \" lines between messages, and \">From \"\n"
    "                  quoting of the text's lines\n"
    "\n"
    "Options:\n"
    "%s"
    "\n"
    "A damaged order (a torn header record, a header without its text, a text\n"
    "without its header) is still printed, with a warning on standard error.\n"
    "\n"
    "Exit status: 0 when the orders were read, also with warnings; 1 when the\n"
    "area cannot be read; 2 for a usage error.\n";

enum class Command { List, Show, Json, Mbox };

// The checked request. `Dir` is the message area, or the directory of kept orders when `Unfiled`
// is set; an empty `Numbers` selects every order.
struct Options {
  std::string Dir;
  bool Unfiled = false;
  Command What = Command::List;
  bool Colour = false;
  bool Follow = false;
  std::vector<int32_t> Numbers;
};

// Callers rely on this not returning: the parser goes straight on after a check, with no error
// value to pass back.
[[noreturn]] void UsageError(const std::string& reason) {
  std::fputs(host::UsageRefusal("quorla-orders", reason).c_str(), stderr);
  std::exit(2);
}

bool WantsColour(const std::string& when) {
  if (when == "always") return true;
  if (when == "never") return false;
  if (when != "auto") UsageError("--color takes auto, always or never, not '" + when + "'");
  const char* term = std::getenv("TERM");
  const char* noColour = std::getenv("NO_COLOR");
  // Under `auto`, an empty NO_COLOR counts as unset, and a missing TERM does not rule colours out;
  // only the value "dumb" does.
  return isatty(STDOUT_FILENO) && !(noColour && *noColour) && !(term && std::strcmp(term, "dumb") == 0);
}

// Option values that still have to be checked against the command before they can shape `Options`.
struct Flags {
  std::string Colour = "auto", Unfiled;
  bool Json = false, Mbox = false, Help = false, Version = false;
};

// The table holds pointers into `f` and `o`, so both must outlive it. `--follow` writes straight
// into `o`; the other options land in `f`.
std::vector<host::Setting> OptionTable(Flags& f, Options& o) {
  return {
      {"--color", "WHEN",
       "colours of show: auto (when standard output is a terminal and NO_COLOR is unset), always or never; auto is "
       "the default",
       host::Text(&f.Colour)},
      {"--follow", "",
       "after list or export, wait for new orders and print each once its header and its text are both there; "
       "Ctrl-C ends",
       host::Switch(&o.Follow)},
      {"--json", "", "with export: JSON lines", host::Switch(&f.Json)},
      {"--mbox", "", "with export: an mbox file", host::Switch(&f.Mbox)},
      {"--unfiled", "DIR",
       "read the orders a door kept in DIR because it could not file them (unfiled-*.hdr and .msg pairs), in name "
       "order, numbered from 1 in that order; the JSON lines then also name each order's file",
       host::Text(&f.Unfiled)},
      {"--help", "", "print this text and exit", host::Switch(&f.Help)},
      {"--version", "", "print the version and exit", host::Switch(&f.Version)},
  };
}

void PrintUsage() {
  // Throwaway targets: the table cannot be built without them, and only its help texts are used
  // here.
  Flags f;
  Options o;
  std::printf(UsageFormat, host::OptionsHelp(OptionTable(f, o)).c_str());
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  Flags flags;
  std::vector<std::string> words;
  std::string error;
  if (!host::ReadOptions(OptionTable(flags, options), argc, argv, words, error)) UsageError(error);
  if (flags.Help) PrintUsage(), std::exit(0);
  if (flags.Version) std::puts("quorla-orders " QUORLA_VERSION), std::exit(0);
  const bool json = flags.Json, mbox = flags.Mbox;
  const std::string colour = flags.Colour;
  if (!flags.Unfiled.empty()) options.Unfiled = true, options.Dir = flags.Unfiled;
  // Index of the next unread word. For "AREA show 3 5" it is 2 when the number loop starts; with
  // `--unfiled` the command is word 0, so the numbers start at 1.
  size_t at = 0;
  if (!options.Unfiled) {
    if (words.empty()) UsageError("no message area given");
    options.Dir = words[at++];
  }
  if (at >= words.size()) UsageError("no command given (list, show or export)");
  std::string command = words[at++];
  if (command == "list") {
    options.What = Command::List;
  } else if (command == "show") {
    options.What = Command::Show;
  } else if (command == "export") {
    // Equal flags mean neither or both were given, and export needs exactly one form.
    if (json == mbox) UsageError("export takes one of --json and --mbox");
    options.What = json ? Command::Json : Command::Mbox;
  } else {
    UsageError("unknown command '" + command + "'");
  }
  if ((json || mbox) && command != "export") UsageError("--json and --mbox belong to export");
  for (; at < words.size(); ++at) {
    int number;
    // The upper bound keeps each number within the `int32_t` that `Numbers` stores.
    if (!host::ReadNumber("order number", words[at], 1, INT32_MAX, number, error)) UsageError(error);
    options.Numbers.push_back(number);
  }
  if (options.What == Command::List && !options.Numbers.empty()) UsageError("list takes no order numbers");
  if (options.Follow && options.What == Command::Show) UsageError("--follow goes with list and export");
  if (options.Follow && !options.Numbers.empty()) UsageError("--follow prints every new order; name no numbers");
  if (options.Follow && options.Unfiled) UsageError("--follow reads a message area, not unfiled orders");
  // `WantsColour` stands first so that a bad `--color` value is refused for every command, though
  // only show uses the result.
  options.Colour = WantsColour(colour) && options.What == Command::Show;
  return options;
}

// A warning on standard error, after what was printed before it; the names
// in it come from the directory, so no control byte goes out raw.
void Warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "quorla-orders: warning: %s\n", EscapeControls(text).c_str());
}

// Shared by `Selection` and `Follow`. Warnings go out before the order they concern.
void Print(const Options& options, const Order& order) {
  for (const std::string& warning : OrderWarnings(order)) Warn(warning);
  std::string text;
  switch (options.What) {
    case Command::List: text = ListRow(order); break;
    case Command::Show: text = ShownOrder(order, options.Colour); break;
    case Command::Json: text = JsonLine(order, options.Unfiled); break;
    case Command::Mbox: text = MboxMessage(order); break;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Prints the orders asked for as they come (the list's heading before the
// first); `Finish` ends the printing and warns of numbers asked for that were
// not there. Only the numbers asked for are remembered.
class Selection {
 public:
  // Keeps a reference to `options`, which must outlive the selection. The numbers become a set, so
  // "show 7 3 3" prints each order once, in reading order rather than as typed.
  explicit Selection(const Options& options) : What(options), Wanted(options.Numbers.begin(), options.Numbers.end()) {}
  void Take(const Order& order) {
    if (!Wanted.empty() && !Wanted.count(order.Number)) return;
    Begin();
    // Puts a blank line between shown orders, not before the first; the other forms must stay free
    // of extra lines.
    if (What.What == Command::Show && Printed) std::fputs("\n", stdout);
    Printed = true;
    if (!Wanted.empty()) Found.insert(order.Number);
    Print(What, order);
  }
  void Finish() {
    // An area without orders never reaches `Take`, so the list's heading is printed here instead.
    Begin();
    for (int32_t number : Wanted)
      if (!Found.count(number)) Warn("there is no order " + std::to_string(number));
  }

 private:
  void Begin() {
    if (!Begun && What.What == Command::List) std::fputs(ListHeading().c_str(), stdout);
    Begun = true;
  }
  const Options& What;
  std::set<int32_t> Wanted, Found;
  bool Begun = false, Printed = false;
};

[[noreturn]] void Fail(const std::string& reason) {
  std::fprintf(stderr, "quorla-orders: %s\n", reason.c_str());
  std::exit(1);
}

// Prints each order filed from now on, in the order of HEADERS.DAT, once its
// text is there (see ReadyOrders).
[[noreturn]] void Follow(const Options& options, DirectoryWatch& watch, int32_t printed) {
  AreaQuery query;
  // With the records alone, the orders read match records one for one, so the number printed can
  // be added to `printed` as a record index.
  query.Texts = false;
  query.TornRecord = false;
  std::string error;
  while (true) {
    // Output must leave the buffer before the wait, or a program reading a pipe would not see the
    // latest orders until much later. The first pass also sends out what `Main` printed.
    std::fflush(stdout);
    if (!WaitForChange(watch, error)) Fail(options.Dir + ": " + error);
    AreaReading reading;
    query.FromRecord = printed;
    if (!ReadArea(options.Dir, query, reading)) Fail(reading.Error);
    // If 12 records were printed and 5 remain, following resumes at index 5: the remaining records
    // are not printed again.
    if (reading.WholeRecords < printed) {
      Warn("HEADERS.DAT has become shorter: following on from its record " + std::to_string(reading.WholeRecords));
      printed = reading.WholeRecords;
      continue;
    }
    size_t ready = ReadyOrders(reading.Orders);
    for (size_t i = 0; i < ready; ++i) Print(options, reading.Orders[i]);
    // Orders not yet ready stay uncounted and are read again after the next change. If records 10,
    // 11 and 12 are new and only 12 lacks its text, two are printed and the next reading starts at
    // 12.
    printed += static_cast<int32_t>(ready);
  }
}

}  // namespace

int Main(int argc, char** argv) {
  Options options = ParseArguments(argc, argv);
  DirectoryWatch watch;
  std::string error;
  // Watching starts before the first reading, so no order filed in between is missed.
  if (options.Follow && !WatchDirectory(options.Dir, watch, error)) Fail(error);
  AreaReading reading;
  AreaQuery query;
  // When following, a text past the last record may belong to an order still being filed; it is
  // left for `Follow` to print with its header.
  query.LaterTexts = !options.Follow;
  Selection selection(options);
  bool read;
  if (options.Unfiled) {
    read = ReadUnfiled(options.Dir, reading);
    for (const Order& order : reading.Orders) selection.Take(order);
  } else {
    read = ForEachOrder(
        options.Dir, query, [&](const Order& order) { selection.Take(order); }, Warn, reading);
  }
  // Comes before `Finish`, so a reading that broke off does not report unread numbers as absent.
  // Orders already taken stay printed.
  if (!read) Fail(reading.Error);
  selection.Finish();
  // Records count from 0, so the number of whole records is also the index of the first one still
  // to come.
  if (options.Follow) Follow(options, watch, reading.WholeRecords);
  // Buffered output can fail as late as this flush, for example on a full disk; `ferror` also
  // catches an earlier failed write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail(std::string("cannot write: ") + std::strerror(errno));
  return 0;
}

}  // namespace orders

int main(int argc, char** argv) { return orders::Main(argc, argv); }
