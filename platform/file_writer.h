// A file written piece by piece (downloads, extracted archive entries), and the move that puts a
// finished file in place.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();  // an unfinished file is closed and left as it is
  // Creates a new file; false when it exists already or cannot be created.
  bool Create(const std::string& path);
  bool Write(const void* data, size_t size);
  // Flushes the file to disk and closes it; false on any failure.
  bool Finish();
  // Closes the file with its data on the way to the disk but not waited for (one of many files
  // that SyncFiles makes durable together later); false on any failure.
  bool FinishUnsynced();
  // Closes the file without flushing it.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Makes files, and the folder entries that name them, durable at once: the file systems that
// hold them are synced, once each. False when a file cannot be opened or a sync fails.
bool SyncFiles(const std::vector<std::string>& paths);

// Moves a file onto `to`, replacing a file there at once (the old one stays whole until then);
// across file systems it is copied beside `to` and renamed. The source is gone on success.
bool MoveFileReplacing(const std::string& from, const std::string& to);

}  // namespace platform
