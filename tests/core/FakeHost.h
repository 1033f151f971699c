#pragma once
// A window stand-in that records what the document asks of it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DupDocument.h"
#include "platform/utf.h"

namespace zd::test {

class FakeHost : public TDupDocumentHost {
 public:
  void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
  void SetWaitCursor(bool on) override {
    cursorDepth += on ? 1 : -1;
    if (on) ++cursorCalls;
  }
  void ProcessMessages() override {
    progressSeen.push_back(document ? document->ProgressText() : u"");
    if (onProcessMessages) onProcessMessages();
  }
  void BeginUpdate() override { ++updateDepth; }
  void EndUpdate() override { --updateDepth; }
  void SetWindowTitle(const std::u16string& title) override { this->title = title; }
  void ScrollIntoView(std::size_t record) override { scrolledTo.push_back(record); }
  void ClearSelection() override { ++selectionCleared; }

  // Everything the document switched on is switched off again.
  bool Balanced() const { return cursorDepth == 0 && updateDepth == 0; }

  const TDupDocument* document = nullptr;
  std::vector<std::u16string> messages;
  std::vector<std::u16string> progressSeen;  // the progress text at each ProcessMessages
  std::function<void()> onProcessMessages;
  int cursorDepth = 0;
  int cursorCalls = 0;
  int updateDepth = 0;
  int selectionCleared = 0;
  std::u16string title;
  std::vector<std::size_t> scrolledTo;
};

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("zdvojky-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path File(const std::string& name) const { return path_ / name; }
  // Writes the bytes to a file of the folder; returns its path as the document takes it.
  std::u16string Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(File(name), std::ios::binary).write(bytes.data(), bytes.size());
    return U16(File(name));
  }
  static std::u16string U16(const std::filesystem::path& p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());  // test paths are ASCII
  }

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zd::test

namespace zd::test {

// A .csv file of the rows (";" between values, CR LF after each row, UTF-8 with its mark);
// values must hold neither ";" nor the double quote.
inline std::u16string WriteCsv(const TempDir& dir, const std::string& name,
                               const std::vector<std::vector<std::u16string>>& rows) {
  std::u16string text;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += u';';
      text += row[c];
    }
    text += u"\r\n";
  }
  return dir.Write(name, "\xEF\xBB\xBF" + platform::ToUtf8(text));
}

// One character per record: V visible, G grouped, C checked.
//   '.' none   '-' G   '=' GC   '+' V   '*' VC   'o' VG   'x' VGC   '!' C
inline std::string Flags(const TDupDocument& document) {
  std::string flags;
  for (const TRecordEntry& r : document.Records()) {
    static constexpr char kChars[] = ".!-=+*ox";
    flags.push_back(kChars[(r.Visible ? 4 : 0) + (r.Grouped ? 2 : 0) + (r.Checked ? 1 : 0)]);
  }
  return flags;
}

}  // namespace zd::test
