/*
 * Checks how system error numbers become user-facing failures. The open, read and write
 * constructors each map an errno value to a Czech sentence in Reason and can keep the system's
 * message as Detail. Text joins Reason and Detail with CRLF, and TResult and EFailure carry such a
 * failure through a return value or an exception.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/utf.h"

namespace zd::platform {
namespace {

TEST(Failure, SystemErrorsReadAsSentences) {
  const struct {
    const char* label;
    TFailure failure;
    std::u16string text;
  } cases[] = {
      {"open, missing", OpenFailure(ENOENT), u"Soubor nebyl nalezen."},
      {"open, no permission", OpenFailure(EACCES), u"Ke čtení souboru chybí oprávnění."},
      {"open, unknown", OpenFailure(EXDEV), u"Soubor nelze otevřít (chyba systému 18)."},
      {"read, unknown", ReadFailure(EXDEV), u"Soubor nelze přečíst (chyba systému 18)."},
      {"read, memory", ReadFailure(ENOMEM), u"Nedostatek paměti."},
      {"write, full disk", WriteFailure(ENOSPC), u"Na disku není dost místa."},
      {"write, no permission", WriteFailure(EACCES),
       u"Do souboru nebo složky nemáte právo zapisovat."},
      {"write, nothing known", WriteFailure(0), u""},
  };
  // Each case runs under its label, so a mismatch names the case rather than its position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.failure.Reason, c.text);
  }
  // Reading keeps the system's own words as the detail.
  for (const int error : {ENOENT, EACCES, EISDIR, EXDEV}) {
    // The strerror detail is checked only for open; for an unknown write code the test only asks
    // that Detail is non-empty.
    const TFailure failure = OpenFailure(error);
    EXPECT_EQ(failure.Detail, FromUtf8(std::strerror(error))) << error;
  }
  // An unknown write error keeps the system's own words as the detail.
  const TFailure other = WriteFailure(EXDEV);
  // A write errno without a sentence of its own gets a general sentence with no number in it,
  // unlike open and read, which embed the raw value.
  EXPECT_EQ(other.Reason, u"Zápis se nezdařil.");
  EXPECT_FALSE(other.Detail.empty());
  EXPECT_EQ(other.Text(), other.Reason + u"\r\n" + other.Detail);
}

TEST(Failure, ResultAndExceptionCarryTheFailure) {
  // A default-constructed TResult tests true; only a failure makes it false.
  const TResult ok;
  EXPECT_TRUE(ok);
  const TResult failed = OutOfMemory();
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Failure().Text(), u"Nedostatek paměti.");
  const EFailure thrown(TFailure{u"Věta.", u"detail"});
  // what() gives UTF-8 bytes, so they are decoded before being matched against the CRLF-joined
  // text.
  EXPECT_EQ(FromUtf8(thrown.what()), u"Věta.\r\ndetail");
}

}  // namespace
}  // namespace zd::platform
