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
#include "support/TempDir.h"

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

// Records a, b, A, c, a, b, b under the header "k;n": with the first column as key
// (ignoring case), groups {0, 2, 4} and {1, 5, 6}, four records checked.
inline const std::vector<std::vector<std::u16string>> kTwoGroupsSample{
    {u"k", u"n"}, {u"a", u"0"}, {u"b", u"1"}, {u"A", u"2"},
    {u"c", u"3"}, {u"a", u"4"}, {u"b", u"5"}, {u"b", u"6"}};

// Writes the bytes to a file of the folder; returns its path as the document takes it.
inline std::u16string WriteFile(const TempDir& dir, const std::string& name,
                                std::string_view bytes) {
  return TempDir::U16(dir.Write(name, bytes));
}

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
  return WriteFile(dir, name, "\xEF\xBB\xBF" + platform::ToUtf8(text));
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
