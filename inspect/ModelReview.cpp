// A model file loaded and read back for review, its nodes put back at their places in the file.
#include <charconv>
#include <limits>
#include <utility>

#include "inspect/ModelLoad.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneReview.h"

namespace quorvane::inspect {
namespace {

// Marks a walked node that has no place yet; no real index can equal it.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The number at the start of the text, of exactly the digits asked for.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Checked before any character is read, so callers may ask for digits past the end of a short
  // text and get nullopt.
  if (at + count > text.size()) return std::nullopt;
  int number = 0;
  for (std::size_t digit = at; digit < at + count; ++digit) {
    if (text[digit] < '0' || text[digit] > '9') return std::nullopt;
    number = number * 10 + (text[digit] - '0');
  }
  return number;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  year -= month <= 2;
  // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, which keeps yearOfEra
  // within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // 153 days per five months gives the month starts from March: 1 March is 0, 1 April is (153 + 2)
  // / 5 = 31.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01. For 2000-03-01
  // this is 5 * 146097 + 0 - 719468 = 11017.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

FileModel LoadForReview(std::string_view json, const PLMIPosCoreSecurityAdmin_var& admin,
                        const PeopleResolver& resolver) {
  FileModel file;
  // The file's keys and entities, read by the load.
  Model written;
  const Loaded loaded = LoadAndRead(json, admin, resolver, written);
  if (!loaded.Succeeded()) {
    file.errors = loaded.errors;
    return file;
  }
  std::vector<std::optional<std::size_t>> walkedOf;
  Model walked = Inspect(loaded.nodes, walkedOf);
  // Where each walked node goes: the file's place of its entity, or after the file's nodes.
  file.fileNodes = written.nodes.size();
  std::vector<std::size_t> place(walked.nodes.size(), kNone);
  // When several file entries give the same walked node, the first one keeps it, since a filled
  // place is not overwritten.
  for (std::size_t at = 0; at < walkedOf.size(); ++at) {
    if (walkedOf[at] && place[*walkedOf[at]] == kNone) place[*walkedOf[at]] = at;
  }
  std::size_t next = file.fileNodes;
  // Must finish before edges are rewritten below, because an edge may point to a node with a
  // higher index.
  for (std::size_t& to : place) {
    if (to == kNone) to = next++;
  }
  file.model.nodes.resize(next);
  for (std::size_t at = 0; at < walked.nodes.size(); ++at) {
    Node& node = file.model.nodes[place[at]];
    node = std::move(walked.nodes[at]);
    // Edge targets are still walk indices here, so they go through the same mapping as the nodes.
    for (Edge& edge : node.edges) edge.target = place[edge.target];
    // Nodes placed after the file's own have no written key and keep the one the walk made.
    if (place[at] < file.fileNodes) node.key = std::move(written.nodes[place[at]].key);
  }
  file.model.entities = std::move(written.entities);
  return file;
}

std::string NodePointer(const FileModel& file, std::size_t node, std::string_view key) {
  // A node met only by the walk has no place in the file to point at.
  if (node >= file.fileNodes) return "";
  std::string pointer = text::NodePointer(node);
  if (!key.empty()) pointer.append("/").append(key);
  return pointer;
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
  // The search starts at 1 so that a leading minus still reads as a number: "-5" is seconds,
  // "2030-01-01" a date. Empty text fails in Digits below.
  if (!text.empty() && text.find('-', 1) == std::string_view::npos) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the whole text; trailing characters or a value beyond 64 bits give
    // nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seconds;
  }
  // YYYY-MM-DD, then THH:MM:SSZ or nothing.
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // The day's digits exist only if the text has at least 10 characters, so reading positions 4 and
  // 7 after that test stays in range.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays. 2024-02-29 passes as 28 + 1, while 2023-02-29 is
  // refused.
  if (*month < 1 || *month > 12 || *day < 1 ||
      *day > kDays[*month - 1] + (*month == 2 && LeapYear(*year))) {
    return std::nullopt;
  }
  std::int64_t hour = 0, minute = 0, second = 0;
  if (text.size() != 10) {
    const auto h = Digits(text, 11, 2), m = Digits(text, 14, 2), s = Digits(text, 17, 2);
    // The length is tested before the separators are indexed. Second 60 is refused, so a leap
    // second does not parse.
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z' || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
      return std::nullopt;
    }
    hour = *h;
    minute = *m;
    second = *s;
  }
  return DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

}  // namespace quorvane::inspect
