// A game whose script saves in a loop with no wait never ends its frame by itself. SIGTERM must
// still close it in order: the frame ends after the save being written, "Game.ini" is written,
// the process exits with 0, and the save on disk is whole (a later run reads it back).
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "tests/e2e/game_run_fixture.h"
#include "tools/writers/common_event_game_writer.h"
#include "tools/writers/event_command_builder.h"

namespace {

constexpr int32_t kCount = 2000001;  // normal variable 1: the saves made
constexpr int32_t kRead = 2000002;   // normal variable 2: the count read back from slot 1
constexpr int32_t kSelfStop = 1600099;
constexpr uint8_t kSavesAutoStart = 0x21;  // while the condition (operator ==) holds

CommonEvent AutoStart(std::vector<EventCommand> commands) {
  CommonEvent event;
  event.name = "Start";
  event.trigger = kSavesAutoStart;
  event.conditionVariable = kSelfStop;
  event.conditionValue = 0;
  commands.push_back(MakeEndCommand());
  event.commands = std::move(commands);
  return event;
}

// Endless, without a wait: count, save slot 1.
CommonEvent SavingLoop() {
  return AutoStart({Command({170}), Command({121, kCount, 1, 0, 0x10C}, {}, 1), Command({220, 0, 1}, {}, 1), Command({498})});
}

// Reads the count out of slot 1 (the checks of a load: title, body, checksum), reports it and
// ends the game.
CommonEvent ReadBack() {
  return AutoStart({Command({221, kRead, 1, kCount}), Command({106}, {"MessageBox:count \\v[2]"}), Command({175})});
}

class StopDuringSaves : public GameRun {
 protected:
  // Waits (at most `ms`) until `done` holds; false on the deadline.
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  pid_t Start() {
    return testsupport::SpawnGame((root / "Game").string(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "LANG=C"},
                                  (root / "stderr.txt").string(), root.string());
  }
  // Waits for the end (at most `ms`); the status, or nothing when the process had to be killed.
  static std::optional<int> WaitForEnd(pid_t pid, int ms) {
    int status = 0;
    if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
  }
};

TEST_F(StopDuringSaves, TerminateEndsASavingLoopInOrderAndTheSaveReadsBack) {
  WriteFiles("Data", GameWithCommonEvents({SavingLoop()}));
  const fs::path save = root / "Save" / "SaveData01.sav";
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  // A loaded machine starts late: the signal goes once the handler is there and a save is made.
  if (!WaitFor([&] { return testsupport::CatchesSignal(pid, SIGTERM) && fs::exists(save); }, 60000)) {
    WaitForEnd(pid, 0);
    FAIL() << "no save appeared\n" << Read("stderr.txt");
  }
  // The start wrote "Game.ini"; the end must write it again.
  fs::remove(root / "Game.ini");
  auto sent = std::chrono::steady_clock::now();
  ::kill(pid, SIGTERM);
  std::optional<int> status = WaitForEnd(pid, 30000);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  std::printf("SIGTERM to exit: %lld ms\n", static_cast<long long>(ms));
  ASSERT_TRUE(status.has_value()) << "the game did not end after SIGTERM\n" << Read("stderr.txt");
  RunResult end;
  end.signalled = WIFSIGNALED(*status);
  end.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  end.stderrText = Read("stderr.txt");
  ExpectOrderlyEnd(end);

  // The same game folder, now reading slot 1 back.
  WriteFiles("Data", GameWithCommonEvents({ReadBack()}));
  pid = Start();
  ASSERT_GT(pid, 0);
  status = WaitForEnd(pid, 60000);
  ASSERT_TRUE(status.has_value()) << Read("stderr.txt");
  end.signalled = WIFSIGNALED(*status);
  end.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  end.stderrText = Read("stderr.txt");
  ExpectOrderlyEnd(end);
  EXPECT_TRUE(fs::exists(save)) << "a damaged save would have been set aside";
  const size_t at = end.stderrText.find("[Message] count ");
  ASSERT_NE(at, std::string::npos) << end.stderrText;
  EXPECT_GE(std::atoi(end.stderrText.c_str() + at + 16), 1) << end.stderrText;
}

}  // namespace
