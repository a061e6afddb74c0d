/*
 * Checks the process log. Lines logged before openLog do not reach the file, and after it each
 * line is appended with a date prefix and stays whole when written from several threads. An
 * unopenable path falls back to standard error, and a log name that is a hard link to another file
 * is moved aside instead of written through.
 */
#include "base/log.h"

#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

TEST(Log, LinesAreDatedAppendedAndWholeUnderConcurrency) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "zuvel.log");
  ASSERT_TRUE(writeFileAtomic(path, "linha antiga\n"));
  logf("antes de abrir: %d", 1); // nothing yet
  openLog(path);
  logf("Rivanto %s iniciando (admin=%s)", "0.9.7", "true");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        logf("tarefa %d linha %d com um texto comprido", t, i);
    });
  for (auto& thread : threads)
    thread.join();
  closeLog();

  auto lines = splitLines(*readFile(path));
  // The file ends with a newline, so splitting leaves one empty final entry.
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  // The old line, the start line and 4 × 50 worker lines, with no sign of the line logged before
  // opening.
  ASSERT_EQ(lines.size(), 2u + 200u);
  EXPECT_EQ(lines[0], "linha antiga");
  const std::regex dated(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[1], match, dated)) << lines[1];
  EXPECT_EQ(match[1], "Rivanto 0.9.7 iniciando (admin=true)");
  const std::regex worker(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} tarefa \d linha \d+ com um texto comprido\r?)");
  for (std::size_t i = 2; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], worker)) << lines[i];
}

TEST(Log, UnopenableFileFallsBackToStandardError) {
  testing::TempDir dir;
  // The parent folder does not exist, so the file cannot be created.
  openLog(joinPath(joinPath(dir.path(), "nao-existe"), "zuvel.log"));
  ::testing::internal::CaptureStderr();
  logf("vai para o stderr");
  std::string captured = ::testing::internal::GetCapturedStderr();
  closeLog();
  EXPECT_NE(captured.find(" vai para o stderr\n"), std::string::npos) << captured;
}

// A log planted as a second name (hard link) of another file would have the program's lines
// appended to that file: the planted name is moved aside and a new log of our own is started.
TEST(Log, APlantedSecondNameOfAnotherFileIsNotWrittenThrough) {
  testing::TempDir dir;
  std::string victim = joinPath(dir.path(), "victim.txt");
  ASSERT_TRUE(writeFileAtomic(victim, "do not touch\n"));
  std::string path = joinPath(dir.path(), "zuvel.log");
  std::error_code ec;
  std::filesystem::create_hard_link(pathFromUtf8(victim), pathFromUtf8(path), ec);
  ASSERT_FALSE(ec) << ec.message();

  openLog(path);
  logf("linha nova");
  closeLog();

  EXPECT_EQ(readFile(victim), "do not touch\n");
  auto text = readFile(path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(" linha nova"), std::string::npos) << *text;
  EXPECT_EQ(text->find("do not touch"), std::string::npos) << *text;
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(dir.path()))) {
    (void)entry;
    ++entries;
  }
  // Three entries show that the planted name was kept under another name rather than deleted.
  EXPECT_EQ(entries, 3) << "the victim, the new log and the planted name moved aside";
}

} // namespace
} // namespace rivanto
