// The reduction of PktMon's text to flows, the full-disk test of a tool's output and the stamp
// of the capture files.
#include "discovery/capture.h"

#include <map>
#include <random>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "discovery/learn.h"

namespace rivanto {
namespace {

// One table row: PktMon-style text, the watched ports and the flows expected, in order.
struct Case {
  const char* name;
  std::string text;
  std::vector<int> ports;
  std::vector<Flow> expected; // in order
};

// A group header line whose OriginalSize becomes the size for address lines that carry no length.
std::string group(int id, int originalSize) {
  return "PktGroupId " + std::to_string(id) + ", PktNumber 1, Appearance 1, Direction Tx, " +
         "Type IP, OriginalSize " + std::to_string(originalSize) + ", LoggedSize 128\n";
}

// An address line. length is the UDP payload and is left out when negative; arrow lets the escaped
// form be tried.
std::string packet(const std::string& from, const std::string& to, int length = -1,
                   const std::string& arrow = ">") {
  std::string line = "\tIP " + from + " " + arrow + " " + to + ": UDP";
  if (length >= 0) line += ", length " + std::to_string(length);
  return line + "\n";
}

const std::string out = "10.0.0.2.50000";
const std::string server = "45.1.2.3.5056";

// Each length counts with 28 added for the IPv4 and UDP headers. In the first row, 100 + 28 and 50
// + 28 give 206 over 2 packets, and the reply's other local port leaves Local at the first line's
// 50000. In the group rows, group 7's three lines count once (128), group 8 adds 128, and group 7
// coming back adds nothing, giving 256 over 2. A line to unwatched port 9999 is skipped before its
// group is marked, so the next line, 60 + 28 = 88, still counts.
std::vector<Case> cases() {
  return {
      {"OutgoingAndReplyMakeOneFlowWithTheFirstLocalPort",
       packet(out, server, 100) + packet(server, "10.0.0.2.50001", 50),
       {5056},
       {{"45.1.2.3", 5056, 50000, 128 + 78, 2}}},
      {"EscapedArrowReadsLikeThePlainOne",
       packet(out, server, 100, "&gt;") + packet(server, out, 50, "&gt;"),
       {5056},
       {{"45.1.2.3", 5056, 50000, 206, 2}}},
      {"AddressLinesOfOneGroupCountOnceEvenWhenTheGroupComesBack",
       group(7, 142) + packet(out, server, 100) + packet(out, server, 100) +
           packet(out, server, 100) + group(8, 142) + packet(out, server, 100) + group(7, 142) +
           packet(out, server, 100),
       {5056},
       {{"45.1.2.3", 5056, 50000, 256, 2}}},
      {"AGroupsSkippedLineDoesNotUseUpThePacket",
       group(7, 142) + packet(out, "45.1.2.3.9999", 100) + packet(out, server, 60),
       {5056},
       {{"45.1.2.3", 5056, 50000, 88, 1}}},
      {"LinesWithoutGroupCountEachEvenIdentical",
       packet(out, server, 100) + packet(out, server, 100),
       {5056},
       {{"45.1.2.3", 5056, 50000, 256, 2}}},
      {"WithoutLengthTheLastOriginalSizeCountsOrZeroBeforeAny",
       packet(out, server) + "OriginalSize 142\n" + packet(out, server) +
           "OriginalSize 90, length 7\n" + packet(out, server),
       {5056},
       {{"45.1.2.3", 5056, 50000, 0 + 142 + 90, 3}}},
      {"UnwatchedOrNonPublicSidesAreIgnored",
       packet(out, "45.1.2.3.5057", 100) +        // port not watched
           packet(out, "192.168.1.9.5056", 100) + // private server
           packet("10.0.0.9.5056", out, 100) +    // private source on the watched port
           packet(out, "239.1.2.3.5056", 100) +   // multicast
           packet(out, "999.1.2.3.5056", 100) +   // not an address
           packet(out, "045.1.2.3.5056", 100),    // leading zero: not an address either
       {5056},
       {}},
      {"TruncatedLinesAreSkippedAndTheLastLineNeedsNoNewline",
       "\tIP 10.0.0.2.50000 > 45.1.2.3\n\tIP 10.0.0.2.50000 > 45.1.2.3.\n\tIP 10.0.0.2 > " +
           server + "\n\tIP 10.0.0.2.50000 >45.1.2.3.5056\n\tIP 10.0.0.2.500000 > " + server +
           "\n\tIP 10.0.0.2.50000 > " + server + ": UDP, length 72\r\n\tIP 10.0.0.2.50000 > " +
           server + ": UDP, length 2",
       {5056},
       {{"45.1.2.3", 5056, 50000, 100 + 30, 2}}},
      {"TheFirstAddressPairOfALineCountsAndADigitRunStartsTheSource",
       "\tmac 00-11 > 22-33, IP 1245.1.2.3.5056 > 10.0.0.2.50000 > 46.1.1.1.5056, length 2\n",
       {5056},
       {{"245.1.2.3", 5056, 50000, 30, 1}}},
      {"FlowsComeLargestFirst",
       packet(out, server, 10) + packet(out, "46.5.6.7.5055", 500),
       {5055, 5056},
       {{"46.5.6.7", 5055, 50000, 528, 1}, {"45.1.2.3", 5056, 50000, 38, 1}}},
  };
}

// Lets gtest print a failing row by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ParseFlows : public ::testing::TestWithParam<Case> {};

// Fields are compared one by one, so a failure names the row index and the member that differs.
TEST_P(ParseFlows, Reduces) {
  const Case& c = GetParam();
  std::vector<Flow> flows = parseFlows(c.text, c.ports);
  ASSERT_EQ(flows.size(), c.expected.size());
  for (std::size_t i = 0; i < flows.size(); ++i) {
    EXPECT_EQ(flows[i].IP, c.expected[i].IP) << i;
    EXPECT_EQ(flows[i].Port, c.expected[i].Port) << i;
    EXPECT_EQ(flows[i].Local, c.expected[i].Local) << i;
    EXPECT_EQ(flows[i].Bytes, c.expected[i].Bytes) << i;
    EXPECT_EQ(flows[i].Pkts, c.expected[i].Pkts) << i;
  }
}

// Row names become test names, so each must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Tabela, ParseFlows, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reduction written directly from its four regular expressions: the oracle for the
// hand-made scanner.
std::vector<Flow> byRegularExpressions(const std::string& text, const std::vector<int>& ports) {
  // The patterns are static, so all four are compiled once across the twenty thousand calls.
  static const std::regex groupPattern("PktGroupId (\\d+)"), sizePattern("OriginalSize (\\d+)"),
      addressPattern("(\\d{1,3}(?:\\.\\d{1,3}){3})\\.(\\d{1,5}) (?:>|&gt;) "
                     "(\\d{1,3}(?:\\.\\d{1,3}){3})\\.(\\d{1,5})"),
      lengthPattern("length (\\d+)");
  std::set<int> watched(ports.begin(), ports.end());
  std::string group;
  // The size carries over from the last OriginalSize seen on any line, and stays 0 until one
  // appears.
  long long size = 0;
  std::set<std::string> counted;
  std::map<std::string, Flow> flows;
  std::vector<std::string> order;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // The text after the last newline is a line too, so the final line needs no newline; a carriage
  // return stays part of its line.
  lines.push_back(text.substr(start));
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string& line = lines[number];
    std::smatch m;
    if (std::regex_search(line, m, groupPattern)) group = m[1];
    // A number too long to be a size (over 18 digits) is taken as no size at all.
    if (std::regex_search(line, m, sizePattern) && m[1].length() <= 18) size = std::stoll(m[1]);
    // Group and size are taken before the address test, so a line without an address still updates
    // them.
    if (!std::regex_search(line, m, addressPattern)) continue;
    std::string source = m[1], destination = m[3];
    int sourcePort = std::stoi(m[2]), destinationPort = std::stoi(m[4]);
    std::string remote;
    int port = 0, local = 0;
    // The destination is checked first, so when both sides qualify the destination becomes the
    // remote.
    if (watched.contains(destinationPort) && isPublicIPv4(destination))
      remote = destination, port = destinationPort, local = sourcePort;
    else if (watched.contains(sourcePort) && isPublicIPv4(source))
      remote = source, port = sourcePort, local = destinationPort;
    else
      continue;
    // Grouped lines are identified by group id and others by line number. Repeated lines of one
    // group therefore count once, while identical ungrouped lines each count. A skipped line never
    // reaches the set.
    std::string identity = group.empty() ? "l" : "g";
    identity += group.empty() ? std::to_string(number) : group;
    if (!counted.insert(identity).second) continue;
    // A length takes precedence over the size; for example, length 72 counts 100.
    long long packet = size;
    if (std::regex_search(line, m, lengthPattern) && m[1].length() <= 18)
      packet = std::stoll(m[1]) + 28;
    std::string key = remote + ":" + std::to_string(port);
    // order records first appearance, so the stable sort keeps ties in that order; a flow's Local
    // is fixed by its first counted line.
    if (!flows.contains(key)) order.push_back(key), flows[key] = Flow{remote, port, local, 0, 0};
    flows[key].Bytes += packet;
    flows[key].Pkts += 1;
  }
  std::vector<Flow> out;
  for (const std::string& key : order)
    out.push_back(flows[key]);
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.Bytes > b.Bytes; });
  return out;
}

TEST(ParseFlows, ReadsRandomTextLikeTheRegularExpressions) {
  // Pieces that make near-addresses, glued digit runs, both arrows and the three labels.
  const std::vector<std::string> pieces{"1",
                                        "45",
                                        "255",
                                        "256",
                                        "0",
                                        "00",
                                        "5056",
                                        "50000",
                                        "123456",
                                        ".",
                                        ".",
                                        " ",
                                        " > ",
                                        " &gt; ",
                                        ">",
                                        "&gt;",
                                        "&",
                                        "length ",
                                        "x",
                                        "10",
                                        "OriginalSize ",
                                        "PktGroupId ",
                                        "\n",
                                        "\n",
                                        "\r",
                                        "1234",
                                        "45.1.2.3",
                                        "10.0.0.2",
                                        "45.67.1.2.5056",
                                        ".5056",
                                        ".50000",
                                        " > 45.1.2.3.5056"};
  // Ports 1, 45 and 0 are watched too, so the glued digit runs in the pieces can also form flows.
  const std::vector<int> ports{5056, 1, 45, 0};
  // A fixed seed makes each round's text the same on every run.
  std::mt19937 random(1);
  int withFlows = 0;
  // Each round glues up to 59 random pieces, and the scanner must agree with the oracle on every
  // member of every flow.
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (unsigned i = random() % 60; i > 0; --i)
      text += pieces[random() % pieces.size()];
    std::vector<Flow> expected = byRegularExpressions(text, ports), got = parseFlows(text, ports);
    withFlows += !expected.empty();
    // The text is printed on failure so the case can be rebuilt.
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].IP, expected[i].IP) << text;
      ASSERT_EQ(got[i].Port, expected[i].Port) << text;
      ASSERT_EQ(got[i].Local, expected[i].Local) << text;
      ASSERT_EQ(got[i].Bytes, expected[i].Bytes) << text;
      ASSERT_EQ(got[i].Pkts, expected[i].Pkts) << text;
    }
  }
  EXPECT_GT(withFlows, 500); // the pieces do make flows
}

// The phrases match regardless of case, but the unaccented espaco does not count as the accented
// phrase, and empty text is no match.
TEST(FaltouEspaco, KnowsTheFullDiskPhrasesInAnyCase) {
  for (const char* text : {"There is NOT enough space on the disk.", "ESPAÇO INSUFICIENTE em C:",
                           "O disco está cheio", "Erro: O DISCO ESTÁ CHEIO", "disk is full"})
    EXPECT_TRUE(faltouEspaco(text)) << text;
  for (const char* text : {"driver ocupado", "espaco insuficiente", ""})
    EXPECT_FALSE(faltouEspaco(text)) << text;
}

// 0 and 35 show the digits running from 0 to 9 and then a to z.
TEST(CaptureStamp, IsTheNanosecondsInBase36) {
  using namespace std::chrono;
  auto at = [](long long ns) {
    return system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(ns)));
  };
  EXPECT_EQ(captureStamp(at(0)), "0");
  EXPECT_EQ(captureStamp(at(35)), "z");
  EXPECT_EQ(captureStamp(at(1700000000123456789)), "cwyvpeni7w9h");
}

} // namespace
} // namespace rivanto
