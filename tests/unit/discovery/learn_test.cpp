#include "discovery/learn.h"

#include <thread>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

using Ranges = std::vector<std::string>;

TEST(Learn, PublicIPv4Test) {
  for (const char* notPublic : {"100.64.1.1",
                                "100.127.255.255",
                                "10.1.2.3",
                                "172.31.0.1",
                                "172.16.0.1",
                                "192.168.0.1",
                                "127.0.0.1",
                                "169.254.1.1",
                                "224.0.0.251",
                                "239.255.255.250",
                                "0.0.0.0",
                                "255.255.255.255",
                                "255.0.0.1",
                                "2001:db8::1",
                                "::1",
                                "::ffff:10.0.0.1",
                                "",
                                "exemplo",
                                "8.8.8.8:53",
                                "8.8.8"})
    EXPECT_FALSE(isPublicIPv4(notPublic)) << notPublic;
  for (const char* isPublic : {"100.128.0.1", "100.63.255.255", "172.32.0.1", "0.1.2.3",
                               "240.0.0.1", "254.255.255.255", "8.8.8.8", "::ffff:8.8.8.8"})
    EXPECT_TRUE(isPublicIPv4(isPublic)) << isPublic;
}

TEST(Learn, CoveredSkipsMalformedRanges) {
  struct Case {
    const char* address;
    Ranges ranges;
    bool want;
  };
  const Case cases[] = {
      {"5.188.125.10", {"nada", "5.188.125.0/24"}, true},
      {"5.188.125.10", {"5.188.125.10", "5.188.0.0/16"}, true}, // a bare address is no range
      {"5.188.125.10", {"5.188.125.10"}, false},
      {"5.188.126.1", {"5.188.125.0/24"}, false},
      {"45.7.39.9", {"45.7.36.0/22"}, true},
      {"::ffff:5.188.125.10", {"5.188.125.0/24"}, true},
      {"5.188.125.10", {"::/0"}, false},
      {"2001:db8::5", {"2001:db8::/32"}, true},
      {"não é ip", {"0.0.0.0/0"}, false},
      {"5.188.125.10", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(covered(c.address, c.ranges), c.want) << c.address;
}

TEST(Learn, UncoveredWidensNewAddressesToTheirSlash24) {
  struct Case {
    const char* name;
    Ranges addresses;
    Ranges ranges;
    Ranges want;
  };
  const Case cases[] = {
      {"known range adds nothing",
       {"5.188.125.10", "5.188.125.200", "5.188.124.7"},
       {"5.188.125.0/24"},
       {"5.188.124.0/24"}},
      {"same new /24 once", {"203.0.113.77", "203.0.113.5"}, {}, {"203.0.113.0/24"}},
      {"order of first appearance",
       {"9.9.9.9", "1.1.1.1", "9.9.9.1"},
       {},
       {"9.9.9.0/24", "1.1.1.0/24"}},
      {"inside a wider range", {"45.7.38.1"}, {"45.7.36.0/22"}, {}},
      {"not IPv4 or not an address", {"2001:db8::1", "x", ""}, {}, {}},
      {"mapped form", {"::ffff:203.0.113.77"}, {}, {"203.0.113.0/24"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uncovered(c.addresses, c.ranges), c.want) << c.name;
}

TEST(Learn, LearnedFileToleratesHandEditsAndIsRewrittenClean) {
  testing::TempDir dir;
  std::string path = learnedPath("albion-americas", dir.path());
  EXPECT_EQ(path, joinPath(dir.path(), "rotas-albion-americas.txt"));
  ASSERT_TRUE(writeFileAtomic(path, "\n# minhas rotas\n  1.2.3.0/24  \r\n1.2.3.4\n2001:db8::/32\n" +
                                        std::string(70000, '1') + "\n5.6.7.0/24"));
  EXPECT_EQ(loadLearned("albion-americas", dir.path()),
            (Ranges{"1.2.3.0/24", "2001:db8::/32", "5.6.7.0/24"}));

  ASSERT_TRUE(
      addLearned("albion-americas", {"9.9.9.0/24", "1.2.3.0/24", "9.9.9.0/24"}, dir.path()));
  EXPECT_EQ(readFile(path), "1.2.3.0/24\n2001:db8::/32\n5.6.7.0/24\n9.9.9.0/24\n");
}

TEST(Learn, MissingFilesAndEmptyKeysLearnNothing) {
  testing::TempDir dir;
  EXPECT_TRUE(loadLearned("albion-americas", dir.path()).empty());
  EXPECT_TRUE(loadLearned("", dir.path()).empty());

  ASSERT_TRUE(addLearned("novo", {"203.0.113.0/24"}, dir.path()));
  EXPECT_EQ(readFile(learnedPath("novo", dir.path())), "203.0.113.0/24\n");

  auto failed = addLearned("novo", {"1.1.1.0/24"}, joinPath(dir.path(), "sem-pasta"));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().mensagem.empty());
}

TEST(Learn, ConcurrentAdditionsAreAllKept) {
  testing::TempDir dir;
  auto learn = [&](int first) {
    for (int i = first; i < first + 40; ++i)
      ASSERT_TRUE(addLearned("k", {"10.0." + std::to_string(i) + ".0/24"}, dir.path()));
  };
  std::thread a(learn, 0), b(learn, 100);
  a.join();
  b.join();
  EXPECT_EQ(loadLearned("k", dir.path()).size(), 80u);
}

TEST(Learn, RouteSetIsTheGameRangesThenTheLearnedOnesWithoutDuplicates) {
  testing::TempDir dir;
  Game cs2;
  cs2.Routes = {"155.133.227.0/24", "155.133.226.0/24", "155.133.227.0/24"}; // Valve ranges added
  EXPECT_EQ(routesFor(cs2, dir.path()), (Ranges{"155.133.227.0/24", "155.133.226.0/24"}));

  Game albion;
  albion.LearnKey = "albion-americas";
  albion.Routes = {"155.133.227.0/24", "5.188.125.0/24"};
  ASSERT_TRUE(addLearned("albion-americas", {"203.0.113.0/24", "155.133.227.0/24"}, dir.path()));
  ASSERT_TRUE(
      writeFileAtomic(learnedPath("albion-americas", dir.path()),
                      *readFile(learnedPath("albion-americas", dir.path())) + "5.188.125.0/25\n"));
  // Exact text only: an overlapping range stays.
  EXPECT_EQ(routesFor(albion, dir.path()),
            (Ranges{"155.133.227.0/24", "5.188.125.0/24", "203.0.113.0/24", "5.188.125.0/25"}));
}

} // namespace
} // namespace rivanto
