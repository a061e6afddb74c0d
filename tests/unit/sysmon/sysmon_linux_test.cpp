/*
 * Tests the Linux readers of /proc and of the DRM sysfs tree. parseProcStat folds the aggregate
 * cpu line into idle and total jiffies. parseMeminfo turns the kB fields MemTotal and MemAvailable
 * into bytes. parseCpuinfoName takes the first model name, and readGpuBusy adds gpu_busy_percent
 * across the card directories. A live SysReader must give plausible figures.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "sysmon/proc_files.h"

namespace rivanto {
namespace {

TEST(ProcFiles, ProcStatMachineLine) {
  const char* stat = "cpu  4705 150 1120 16250 520 30 40 5 7 0\n"
                     "cpu0 2000 70 500 8000 260 15 20 2 3 0\n"
                     "intr 1234 0 0\nctxt 99\n";
  // Only the aggregate "cpu" line is read; the per-core "cpu0" line and the lines after it do not
  // change the result.
  std::optional<CpuTimes> t = parseProcStat(stat);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->idle, 16250u + 520u);                                   // idle + iowait
  // The sum stops at steal, so the two guest fields are left out: 4705+150+1120+16250+520+30+40+5
  // = 22820.
  EXPECT_EQ(t->total, 4705u + 150 + 1120 + 16250 + 520 + 30 + 40 + 5); // guest is inside user
  // An older kernel's shorter line still counts.
  t = parseProcStat("cpu 10 0 5 85\n");
  ASSERT_TRUE(t);
  // With four fields there is no iowait: idle is 85 and total is 10+0+5+85 = 100.
  EXPECT_EQ(t->idle, 85u);
  EXPECT_EQ(t->total, 100u);

  // Rejected are empty text, text with no aggregate line, a field that is not a number, and fewer
  // than four fields.
  for (const char* bad : {"", "cpu0 1 2 3 4 5\n", "cpu 1 2 x 4 5\n", "cpu 1 2\n"})
    EXPECT_FALSE(parseProcStat(bad)) << bad;
}

TEST(ProcFiles, MeminfoTotalAndAvailable) {
  const char* meminfo = "MemTotal:       16303004 kB\n"
                        "MemFree:         1203456 kB\n"
                        "MemAvailable:    9876544 kB\n"
                        "Buffers:          345678 kB\n";
  std::optional<MemStatus> m = parseMeminfo(meminfo);
  ASSERT_TRUE(m);
  // Meminfo reports kB, so each value is multiplied by 1024 to get bytes.
  EXPECT_EQ(m->total, 16303004ull * 1024);
  EXPECT_EQ(m->available, 9876544ull * 1024);
  // Without MemAvailable the parse fails instead of falling back to MemFree.
  EXPECT_FALSE(parseMeminfo("MemTotal:       16303004 kB\nMemFree:  1203456 kB\n"));
  EXPECT_FALSE(parseMeminfo(""));
}

TEST(ProcFiles, CpuinfoModelName) {
  // The first model name wins over later processors, and its trailing blanks are cut.
  EXPECT_EQ(parseCpuinfoName("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                             "model name\t: Intel(R) Core(TM) i5-10400F CPU @ 2.90GHz  \n"
                             "processor\t: 1\nmodel name\t: other\n"),
            "Intel(R) Core(TM) i5-10400F CPU @ 2.90GHz");
  // A cpuinfo with no model name line gives an empty name.
  EXPECT_EQ(parseCpuinfoName("processor\t: 0\nBogoMIPS\t: 48.00\n"), "");
}

TEST(ProcFiles, GpuBusyOnlyWhereACardPublishesIt) {
  testing::TempDir drm;
  // Makes <root>/<name>/device and, only when busy is not null, writes gpu_busy_percent there.
  auto card = [&](const std::string& name, const char* busy) {
    std::filesystem::create_directories(std::filesystem::path(drm.path()) / name / "device");
    if (busy)
      std::ofstream(std::filesystem::path(drm.path()) / name / "device" / "gpu_busy_percent")
          << busy;
  };
  EXPECT_FALSE(readGpuBusy(drm.path())); // no cards
  card("card0", nullptr);                // a card whose driver publishes no load
  EXPECT_FALSE(readGpuBusy(drm.path()));
  card("card1", "35\n");
  card("card1-DP-1", "35\n"); // a connector of the same card
  // The connector directory repeats card1's 35 but is not added: the result stays 35 and not 70.
  EXPECT_EQ(readGpuBusy(drm.path()), 35.0);
  card("card2", "80\n");
  // Values of separate cards are added, and 35 + 80 = 115 is capped at 100.
  EXPECT_EQ(readGpuBusy(drm.path()), 100.0);
  // A root folder that does not exist gives no reading rather than 0.
  EXPECT_FALSE(readGpuBusy(std::filesystem::path(drm.path()) / "missing"));
}

TEST(ProcFiles, LiveReadingsArePlausible) {
  std::unique_ptr<SysReader> reader = newSysReader();
  std::optional<CpuTimes> a = reader->cpuTimes();
  ASSERT_TRUE(a);
  // Live readings from this machine: idle time can never exceed total time, and available memory
  // can never exceed total memory.
  EXPECT_GT(a->total, a->idle);
  std::optional<MemStatus> m = reader->memory();
  ASSERT_TRUE(m);
  EXPECT_GT(m->total, 0u);
  EXPECT_LE(m->available, m->total);
}

} // namespace
} // namespace rivanto
