// The documents against the built dusk: each message that README.md,
// docs/usage.md and the manual page quote is one that dusk prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/dusk_program.h"
#include "support/pnm_bytes.h"
#include "support/process.h"

namespace {

using testing_support::dusk;
using testing_support::Image;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDirectory;
using testing_support::testing_node_launcher;
using testing_support::testing_windows_build;

// A line of text in which some parts stand for any text of at least one
// character: the literal pieces between them, in order.
using Pattern = std::vector<std::string>;

bool matches(std::string_view line, const Pattern& pattern) {
  if (pattern.size() == 1) return line == pattern.front();
  if (!line.starts_with(pattern.front()) || !line.ends_with(pattern.back())) return false;
  // Each piece at its first place past the last one and one character
  // more, which leaves the most room for the pieces after it.
  std::size_t at = pattern.front().size();
  for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
    at = line.find(pattern[i], at + 1);
    if (at == std::string_view::npos) return false;
    at += pattern[i].size();
  }
  return at + 1 + pattern.back().size() <= line.size();
}

// A message as a document quotes it, a line at a time, with the words that
// stand for any text (NAME, REASON and N in the Markdown documents, the
// italic words of the manual page).
struct Quote {
  std::string where;  // the document and line
  std::string text;   // with each placeholder as <...>
  Pattern pattern;
};

std::vector<std::string> lines_of(const std::string& document) {
  std::istringstream file(testing_support::read_file(DUSK_SOURCE_DIR "/" + document));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  if (lines.empty()) ADD_FAILURE() << document << " is missing or empty";
  return lines;
}

// A quote of README.md or docs/usage.md, whose placeholders are the words
// NAME, REASON and N.
Quote markdown_quote(const std::string& where, const std::string& text) {
  const auto is_letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  Quote quote{where, "", {""}};
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && is_letter(text[end])) ++end;
    const std::string word = text.substr(at, std::max(end, at + 1) - at);
    if (word == "NAME" || word == "REASON" || word == "N") {
      quote.text += "<" + word + ">";
      quote.pattern.emplace_back();
    } else {
      quote.text += word;
      quote.pattern.back() += word;
    }
    at += word.size();
  }
  return quote;
}

// README.md's and docs/usage.md's quotes: each line of code that starts
// with "dusk: " or "usage: ", or that continues a usage line, and each code
// span that starts so.
std::vector<Quote> markdown_quotes(const std::string& document) {
  const auto is_message = [](std::string_view text) {
    return text.starts_with("dusk: ") || text.starts_with("usage: ");
  };
  std::vector<Quote> quotes;
  bool fenced = false;
  bool after_usage = false;
  int number = 0;
  for (const std::string& line : lines_of(document)) {
    const std::string where = document + ":" + std::to_string(++number);
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (fenced || line.starts_with("    ")) {
      const std::string code = fenced ? line : line.substr(4);
      if (is_message(code) || (after_usage && code.starts_with(" ")))
        quotes.push_back(markdown_quote(where, code));
      after_usage = code.starts_with("usage: ");
      continue;
    }
    after_usage = false;
    for (std::size_t open = line.find('`'); open != std::string::npos;) {
      const std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string span = line.substr(open + 1, close - open - 1);
      if (is_message(span)) quotes.push_back(markdown_quote(where, span));
      open = line.find('`', close + 1);
    }
  }
  return quotes;
}

// The words of a request of the manual page, as roff parts them: at
// blanks, but for a quoted word, in which "" stands for a double quote;
// with its escapes undone.
std::vector<std::string> roff_arguments(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    const bool quoted = text.front() == '"';
    if (quoted) text.remove_prefix(1);
    std::size_t end = text.find(quoted ? '"' : ' ');
    while (quoted && end != std::string_view::npos && text.substr(end, 2) == "\"\"")
      end = text.find('"', end + 2);
    const std::string_view written = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string word;
    for (std::size_t i = 0; i < written.size(); ++i)
      if (written.substr(i, 2) == "\"\"")
        word += written[i++];
      else if (written.substr(i, 2) != "\\-")
        word += written[i];  // "\-" is a minus
    if (word.find('\\') != std::string::npos)
      ADD_FAILURE() << "an escape this test keeps: " << word;
    words.push_back(word);
  }
  return words;
}

// The manual page's quotes: in DIAGNOSTICS, the tag of each entry (.B, or
// .BI, whose italic words are placeholders) and each bold line shown as it
// is (.nf).
std::vector<Quote> manual_page_quotes() {
  const std::string document = "man/dusk.1.in";
  std::vector<Quote> quotes;
  bool inside = false;
  bool tag_next = false;
  bool as_is = false;
  int number = 0;
  for (const std::string& line : lines_of(document)) {
    ++number;
    if (line.starts_with(".SH")) inside = line == ".SH DIAGNOSTICS";
    if (!inside) continue;
    as_is = line == ".nf" || (as_is && line != ".fi");
    const bool bold = line.starts_with(".B ");
    if ((tag_next || as_is) && (bold || line.starts_with(".BI "))) {
      const std::vector<std::string> words = roff_arguments(line.substr(bold ? 3 : 4));
      Quote quote{document + ":" + std::to_string(number), "", {""}};
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (bold && i > 0) {
          quote.text += " ";
          quote.pattern.back() += " ";
        }
        if (!bold && i % 2 == 1) {
          quote.text += "<" + words[i] + ">";
          quote.pattern.emplace_back();
        } else {
          quote.text += words[i];
          quote.pattern.back() += words[i];
        }
      }
      quotes.push_back(quote);
    }
    tag_next = line == ".TP" || line == ".TQ";
  }
  return quotes;
}

// What dusk prints on standard error, line by line, in each situation that
// the documents name: the lines of its messages, without what a wrapper
// (a sanitizer, valgrind) adds.
std::vector<std::string> printed_message_lines() {
  const TempDirectory empty;
  std::vector<RunResult> runs;
  const auto run = [&](const std::vector<std::string>& args, const std::string& input,
                       RunOptions options = {}) {
    options.input = input;
    runs.push_back(dusk(args, options));
  };
  const std::string image =
      testing_support::raw_bytes(Image{2, 1, 255, 3, {255, 128, 1, 0, 254, 77}});
  run({}, image);
  run({"2"}, image);
  RunOptions in_empty_folder;
  in_empty_folder.working_directory = empty.path();
  run({"0.5", "photo.ppm"}, image, in_empty_folder);
  run({"0.5", "/"}, image);
  run({"0,5"}, image);
  // Its first page is never mapped: the read fails, where Linux is below.
  run({"0.5", "/proc/self/mem"}, image);
  RunOptions to_full_disk;
  to_full_disk.output_path = "/dev/full";
  run({"0.5"}, image, to_full_disk);
  RunOptions from_folder;
  from_folder.input_path = "/";
  run({"0.5"}, "", from_folder);
  if (!testing_windows_build() && !testing_node_launcher()) {
    RunOptions to_gone_reader;
    to_gone_reader.output_to_closed_pipe = true;
    to_gone_reader.ignore_sigpipe = true;
    run({"0.5"}, testing_support::raw_bytes(testing_support::random_image(500, 200, 255, 3, 5)),
        to_gone_reader);
  }
  for (const std::string input :
       {"", "P8\n1 1\n255\n", "P7\nWIDTH 1\n", "P6\n3 ", "P6\nx 2\n255\n", "P6\n0 256\n255\n",
        "P6\n2147483648 1\n255\n", "P6\n1 1\n0\n", "P6\n1 1\n65536\n", "P6\n1 1\n255#\nabc",
        "P6\n2 2\n255\n", "P3\n1 1\n255\n1 300 3\n", "P3\n1 1\n255\n1 -2 3\n",
        "P6\n2147483647 1\n255\n"})
    run({"0.5"}, input);
  // PAM's own: the header's faults, the tuple types not read, and the note
  // on an alpha channel left out.
  for (const std::string lines :
       {"DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n", "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\n",
        "DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\n", "DEPTH 5\nMAXVAL 255\n",
        "DEPTH 3\nMAXVAL 255\nCOLOURS 3\n", "DEPTH 3\nMAXVAL 255\nWIDTH 1\n", "MAXVAL 255\n",
        "DEPTH 3\nMAXVAL 0\n", "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"})
    run({"0.5"}, "P7\nWIDTH 1\nHEIGHT 1\n" + lines + "ENDHDR\n\x01\x02\x03\x04");
  for (const std::string input : {"P7x", "P7\nWIDTH 0x10\n", "P7\nWIDTH 2147483648\n",
                                  "P7\nWIDTH 0\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n"})
    run({"0.5"}, input);

  std::vector<std::string> lines;
  for (const RunResult& result : runs) {
    std::istringstream err(result.err);
    bool after_usage = false;
    for (std::string line; std::getline(err, line);) {
      if (line.starts_with("dusk: ") || line.starts_with("usage: ") || after_usage)
        lines.push_back(line);
      after_usage = line.starts_with("usage: ");
    }
  }
  return lines;
}

// Messages that no run here can bring about, or not on every platform (a
// file that opens and then fails to read needs Linux's /proc; memory runs
// out only on some machines), held to the library's own format strings
// instead.
bool provoked_nowhere_here(std::string_view text) {
  const Pattern patterns[] = {{"dusk: error closing ", ""},
                              {"dusk: error reading input: ", ""},
                              {"dusk: out of memory allocating a row ", ""},
                              {"dusk: cannot allocate a row ", ": too large"},
                              {"dusk: error writing standard output: Broken pipe"}};
  return std::any_of(std::begin(patterns), std::end(patterns),
                     [&](const Pattern& pattern) { return matches(text, pattern); });
}

// Every message that the library's and the program's source can give, as
// a pattern of what dusk prints: "dusk: " and the format of a pm_error call,
// each conversion standing for any text.
std::vector<Pattern> source_patterns() {
  constexpr std::string_view kCall = "pm_error(\"";
  std::vector<Pattern> patterns;
  for (const std::string folder : {"/lumrex", "/src"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(DUSK_SOURCE_DIR + folder)) {
      // The library's own tests call pm_error with messages of their own.
      if (!entry.is_regular_file() || entry.path().parent_path().filename() == "tests") continue;
      const std::string source = testing_support::read_file(entry.path());
      for (std::size_t at = source.find(kCall); at != std::string::npos;
           at = source.find(kCall, at)) {
        at += kCall.size();
        Pattern pattern{"dusk: "};
        for (; at < source.size() && source[at] != '"'; ++at) {
          if (source[at] != '%') {
            pattern.back() += source[at];
            continue;
          }
          while (at + 1 < source.size() &&
                 std::string_view("-.*0123456789").find(source[at + 1]) != std::string_view::npos)
            ++at;
          while (at + 1 < source.size() && std::islower(static_cast<unsigned char>(source[at + 1])))
            ++at;
          pattern.emplace_back();
        }
        patterns.push_back(pattern);
      }
    }
  }
  return patterns;
}

// Each message that README.md, docs/usage.md and the manual page quote is
// one that dusk prints, word for word; and docs/usage.md and the manual
// page, which each claim to give every message, quote each that dusk
// prints here.
TEST(Documents, QuoteTheMessagesAsDuskPrintsThem) {
  const std::vector<std::string> printed = printed_message_lines();
  const std::vector<Pattern> patterns = source_patterns();
  const std::vector<Quote> readme = markdown_quotes("README.md");
  const std::vector<Quote> usage = markdown_quotes("docs/usage.md");
  const std::vector<Quote> manual = manual_page_quotes();
  EXPECT_GE(readme.size(), 3u);
  EXPECT_GE(usage.size(), 20u);
  EXPECT_GE(manual.size(), 20u);
  for (const auto* quotes : {&readme, &usage, &manual}) {
    for (const Quote& quote : *quotes) {
      if (std::any_of(printed.begin(), printed.end(),
                      [&](const std::string& line) { return matches(line, quote.pattern); }))
        continue;
      // The quote with a word for each placeholder, as a message would read.
      std::string example = quote.pattern.front();
      for (std::size_t i = 1; i < quote.pattern.size(); ++i) example += "x" + quote.pattern[i];
      const bool in_source =
          std::any_of(patterns.begin(), patterns.end(),
                      [&](const Pattern& pattern) { return matches(example, pattern); });
      EXPECT_TRUE(provoked_nowhere_here(example) && in_source)
          << quote.where << " quotes \"" << quote.text << "\", which dusk printed nowhere here";
    }
  }
  for (const std::string& line : printed) {
    for (const auto& [document, quotes] :
         {std::pair{"docs/usage.md", &usage}, std::pair{"man/dusk.1.in", &manual}}) {
      const bool quoted = std::any_of(quotes->begin(), quotes->end(), [&](const Quote& quote) {
        return matches(line, quote.pattern);
      });
      EXPECT_TRUE(quoted) << document << " does not quote \"" << line << "\"";
    }
  }
}

}  // namespace
