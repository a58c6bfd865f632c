/*
 * Runs bridge methods from the command line or from a script, one call per line. Each call's
 * method name and argument count are checked against the bridge method table, and bare "-"
 * arguments are read through the argument reader. The bridge's reply is then printed on the output
 * stream. Errors go to the error stream as usage errors that stop the run, and a close request
 * from the bridge ends a script before its next line.
 */
#include "app/cli/bridge_runner.h"

#include "app/cli/command_line.h"

#include <algorithm>

namespace valo::cli {
namespace {

std::string argumentCountText(int count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Edit distance without regard to ASCII case, for the hint after an unknown method.
size_t editDistance(std::string_view a, std::string_view b) {
  // Lowering covers ASCII letters only, so the comparison does not depend on the locale; other
  // bytes compare as they are.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::vector<size_t> previous(b.size() + 1);
  std::vector<size_t> current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  // Only two rows of the table are kept, so memory grows with b alone; "dologin" against "doLogin"
  // gives 0.
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// "; did you mean NAME?" for the closest method within a few typing errors, else a pointer
// to the list.
std::string unknownMethodHint(std::string_view method) {
  const BridgeMethod* closest = nullptr;
  // Starting at 4 admits only methods within three edits, and the strict comparison keeps the
  // first of equally close methods in list order.
  size_t best = 4;
  for (const BridgeMethod& candidate : bridgeMethods()) {
    const size_t distance = editDistance(method, candidate.name);
    if (distance < best) {
      best = distance;
      closest = &candidate;
    }
  }
  if (closest != nullptr) return "; did you mean " + std::string(closest->name) + "?";
  return "; 'valo-cli --help' lists the methods";
}

bool isCommentOrBlank(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

BridgeRunner::BridgeRunner(Context& context, TerminalUi& ui, ArgumentReader readArgument,
                           std::ostream& out, std::ostream& err)
    : ui_(ui),
      readArgument_(std::move(readArgument)),
      out_(out),
      err_(err),
      bridge_(context, [this] { closeRequested_ = true; }) {}

int BridgeRunner::usageError(const std::string& where, const std::string& message) {
  ui_.endProgressLine();
  err_ << "valo-cli: " << where << message << '\n' << std::flush;
  return kExitUsage;
}

int BridgeRunner::call(const std::string& method, const std::vector<std::string>& arguments) {
  std::vector<Word> words;
  words.reserve(arguments.size());
  // The shell has already removed any quotes, so a "-" here always asks for input.
  for (const std::string& argument : arguments) words.push_back({argument, false});
  return runCall(method, words, "");
}

std::optional<std::string> checkCallShape(std::string_view method, size_t argumentCount) {
  const BridgeMethod* known = findBridgeMethod(method);
  if (known == nullptr) return "unknown method " + std::string(method) + unknownMethodHint(method);
  const int given = static_cast<int>(argumentCount);
  if (given != known->parameterCount) {
    return std::string(known->name) + " takes " + argumentCountText(known->parameterCount) + ", " +
           std::to_string(given) + " given";
  }
  return std::nullopt;
}

int BridgeRunner::run(std::istream& script, const std::string& scriptName) {
  std::string line;
  // Line numbers count every line read, skipped ones included, so a message's number matches the
  // file; the bridge's close callback sets closeRequested_ and ends the loop before the next line.
  for (int number = 1; !closeRequested_ && std::getline(script, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isCommentOrBlank(line)) continue;
    const std::string where = scriptName + ":" + std::to_string(number) + ": ";
    // A NUL would end the text early in any C interface below, sending a shortened id
    // or password to the gateway.
    if (line.find('\0') != std::string::npos) {
      return usageError(where, "the line holds a NUL byte, which no argument can contain");
    }
    SplitResult split = splitWords(line);
    if (!split.ok) return usageError(where, split.error);
    // The method word is taken out so the remaining words line up with the method's parameters.
    const Word method = split.words.front();
    split.words.erase(split.words.begin());
    const int status = runCall(method.text, split.words, where);
    if (status != kExitRan) return status;
  }
  // bad() tells a failed read apart from the normal end of the input, which returns kExitRan.
  if (script.bad()) {
    ui_.endProgressLine();
    err_ << "valo-cli: " << scriptName << ": read error\n" << std::flush;
    return kExitFailed;
  }
  return kExitRan;
}

int BridgeRunner::runCall(std::string_view method, const std::vector<Word>& arguments,
                          const std::string& where) {
  if (std::optional<std::string> error = checkCallShape(method, arguments.size())) {
    return usageError(where, *error);
  }
  const BridgeMethod* known = findBridgeMethod(method);

  std::vector<std::string> values;
  values.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    // A quoted "-" ('-' in a script) passes as a literal dash; only a bare one reads a line,
    // prompted with the method and parameter names.
    if (arguments[i].quoted || arguments[i].text != "-") {
      values.push_back(arguments[i].text);
      continue;
    }
    // Ends any progress line first so the prompt starts on a line of its own.
    ui_.endProgressLine();
    const std::string which = std::string(known->name) + " " + known->parameterNames[i];
    std::optional<std::string> value = readArgument_ ? readArgument_(which + ": ") : std::nullopt;
    if (!value) return usageError(where, "no input line left for " + which);
    if (value->find('\0') != std::string::npos) {
      return usageError(where, "the input line for " + which + " holds a NUL byte");
    }
    values.push_back(std::move(*value));
  }

  const std::optional<BridgeReply> reply = bridge_.call(known->name, values);
  if (!reply) return usageError(where, "cannot call " + std::string(known->name));
  ui_.endProgressLine();
  // kText and kShort replies end with a newline and kNothing prints nothing, so the output holds
  // one line per call that returns something.
  switch (reply->kind) {
    case BridgeReturn::kText:
      out_ << reply->text << '\n';
      break;
    case BridgeReturn::kShort:
      out_ << reply->number << '\n';
      break;
    case BridgeReturn::kNothing:
      break;
  }
  out_ << std::flush;
  return kExitRan;
}

}  // namespace valo::cli
