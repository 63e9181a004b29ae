// Operating-system services that the game code reaches through the platform.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- Messages -----------------------------------------------------------------------------
enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxResult { Ok, Cancel, Yes, No };
// A modal message box (UTF-8). Without a display the text goes to stderr and the default
// answer (Ok, Ok, Yes) is taken.
MessageBoxResult ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok);
void WriteStderr(std::string_view text);
// True when message boxes can be shown (a display and no headless video driver).
bool HasDisplay();

// --- Process ------------------------------------------------------------------------------
// Ends the process at once with `code`, without the orderly shutdown (a damaged data file).
[[noreturn]] void ExitProcessNow(int code);
// Starts the program again with the same arguments and ends this one: /proc/self/exe is executed
// with argv[0] and the arguments as given.
[[noreturn]] void RestartProgram();
// Replaces the execution of RestartProgram (tests watch a restart without losing the process).
// The hook receives the executable's path and the whole argv; when it returns, the restart
// counts as failed and the process ends with code 1. nullptr puts the real execution back.
using ExecHook = void (*)(const std::string& path, const std::vector<std::string>& argv);
void SetExecHook(ExecHook hook);
// SIGINT and SIGTERM from now on only mark the program as asked to close: the message pump then
// reports the window closed (one that arrives while no window is open closes the next one), and
// message boxes no longer wait. Called once, first thing in main.
void InstallStopSignalHandler();
// True once SIGINT or SIGTERM has arrived (after InstallStopSignalHandler).
bool StopSignalReceived();
// Forgets a signal received or pending (tests that raise one in process, then go on).
void ForgetStopSignalForTests();
// The command line as given (argv[1..]); set once by main.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLineArguments();

// --- System facts -------------------------------------------------------------------------
// True when the locale (LC_ALL, LC_MESSAGES, LANG) begins with "ja".
bool SystemLanguageIsJapanese();
// Available physical memory in bytes (MemAvailable of /proc/meminfo); -1 when unknown.
int64_t AvailableMemoryBytes();
// The same in MiB, and the resident set of this process in MiB (VmRSS of /proc/self/status);
// -1 when unknown.
int32_t AvailableMemoryMiB();
int32_t ProcessResidentMiB();
// Free bytes on the file system holding `path`; -1 when unknown.
int64_t FreeDiskBytes(const std::string& path);
// Tests stand in a figure for every file system; a negative value goes back to the real one.
void SetFreeDiskBytesForTests(int64_t bytes);
// Asks for large pages behind a big buffer about to be filled (a received body): one page fault
// per 2 MiB instead of one per 4 KiB, which is most of the cost of filling fresh memory. Only
// advice: harmless where the system has no large pages.
void AdviseLargePages(void* data, size_t size);
// Gives back to the system the whole pages within a buffer range that will never be read again
// (a text consumed by its conversion); the buffer stays valid, those bytes read as zero.
void ReleasePages(void* data, size_t size);
// Opens a file or an address with the desktop's handler (xdg-open), without waiting.
bool ShellOpen(const std::string& target);

// --- Clipboard (UTF-8) --------------------------------------------------------------------
bool SetClipboardText(const std::string& utf8);
std::string GetClipboardText();

}  // namespace platform
