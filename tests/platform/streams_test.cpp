// Memory and file streams.
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "FileTestSupport.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysError.h"
#include "platform/base/Unicode.h"

using namespace vlmx;

namespace {

// Exercises memory and file streams: positions, growth, short transfers, copying, error texts and
// share modes. MessageOf runs an action and returns the text of the expected exception type, or a
// marker text if nothing was thrown, while another exception type escapes and fails the test.
// Content reads a memory stream's whole buffer without moving its position, so the tests can check
// the bytes between two operations. File tests work in a temporary folder of their own and look at
// the file itself once the stream's scope has closed it.
template <typename E, typename F>
WideString MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return u"(no exception)";
}

// The explicit size keeps embedded zero bytes, which a conversion from a C string would cut off.
std::string Content(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), m.Size());
}

}  // namespace

TEST(TMemoryStream, ReadWriteSeekAndGrow) {
  TMemoryStream m;
  EXPECT_EQ(m.Size(), 0);
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Position(), 5);
  // Three back from the end of 5 bytes gives position 2.
  EXPECT_EQ(m.Seek(-3, TSeekOrigin::soEnd), 2);
  char buf[8] = {};
  // Read returns the 3 bytes that are left instead of failing; the zeroed buffer supplies the
  // terminator for the comparison.
  EXPECT_EQ(m.Read(buf, 8), 3);
  EXPECT_STREQ(buf, "llo");
  EXPECT_EQ(m.Read(buf, 8), 0);
  m.SetPosition(8);  // beyond the end: the gap is zero-filled on write
  // The text ends at 5 and the write starts at 8, so bytes 5 to 7 become zeros and the size is 9.
  m.WriteBuffer("!", 1);
  EXPECT_EQ(Content(m), std::string("hello\0\0\0!", 9));
  // Shrinking below the position, which was 9, pulls it back to the new end.
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  m.SetSize(4);  // regrown bytes are zero, not the old text
  EXPECT_EQ(Content(m), std::string("he\0\0", 4));
  std::string big(100000, 'x');
  m.SetPosition(0);
  m.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(m.Size(), 100000);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(TMemoryStream, ShortTransfersAndBadSizesRaise) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  // From position 1 only 2 of the 3 requested bytes exist; ReadBuffer raises where Read would
  // return 2.
  m.SetPosition(1);
  char buf[4];
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 3); }), u"Stream read error");
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, -1); }), u"Stream read error");
  // Seeking before the start is accepted; the negative position shows up later, as an empty read
  // and a failing write.
  m.Seek(-10, TSeekOrigin::soBeginning);
  EXPECT_EQ(m.Read(buf, 1), 0);
  EXPECT_EQ(MessageOf<EWriteError>([&] { m.WriteBuffer("x", 1); }), u"Stream write error");
  EXPECT_EQ(MessageOf<EStreamError>([&] { m.SetSize(-1); }), u"Out of memory while expanding memory stream");
  // A huge positive size takes the failure past any test for negative numbers, and the content
  // must survive both failed resizes.
  EXPECT_EQ(MessageOf<EStreamError>([&] { m.SetSize(int64_t{1} << 62); }),
            u"Out of memory while expanding memory stream");
  EXPECT_EQ(Content(m), "abc");
}

TEST(TMemoryStream, CopyFromAndStreamsOfStreams) {
  TMemoryStream a, b;
  a.WriteBuffer("0123456789", 10);
  EXPECT_EQ(b.CopyFrom(a, 0), 10);  // all of a, from its start
  EXPECT_EQ(Content(b), "0123456789");
  a.SetPosition(6);
  b.SetPosition(0);
  // Bytes 6 to 8 of a, "678", replace "012" at the start of b, and the rest of b stays.
  EXPECT_EQ(b.CopyFrom(a, 3), 3);
  EXPECT_EQ(Content(b), "6783456789");
  a.SetPosition(8);
  // Only 2 bytes remain in a. Here b stands at 3, so the 5 requested would fit within its 10
  // bytes; the second attempt starts at the end, where b would have to grow.
  EXPECT_THROW(b.CopyFrom(a, 5), EReadError);
  EXPECT_EQ(Content(b), "6783456789");  // a short read changes nothing, over the content
  b.Seek(0, TSeekOrigin::soEnd);
  a.SetPosition(8);
  EXPECT_THROW(b.CopyFrom(a, 5), EReadError);
  EXPECT_EQ(Content(b), "6783456789");  // nor at the end
  EXPECT_EQ(b.Position(), 10);
  b.SetPosition(12);
  a.SetPosition(1);
  EXPECT_EQ(b.CopyFrom(a, 2), 2);  // past the end: a gap of zeros first
  // The literal is split because "\012" would be read as one octal escape, not as a zero followed
  // by "12".
  EXPECT_EQ(Content(b), std::string("6783456789\0\0"
                                    "12",
                                    14));
  EXPECT_EQ(b.Position(), 14);
  // Source and target share one position and one buffer: the copy must take the original 14 bytes
  // from the start yet append them at 14, giving 28.
  EXPECT_EQ(b.CopyFrom(b, 0), 14);  // itself, appended
  EXPECT_EQ(Content(b), std::string("6783456789\0\0"
                                    "12"
                                    "6783456789\0\0"
                                    "12",
                                    28));
  TMemoryStream c;
  // The whole of a is loaded although its position is no longer at the start.
  c.LoadFromStream(a);
  EXPECT_EQ(c.Position(), 0);
  EXPECT_EQ(Content(c), "0123456789");
}

TEST(TMemoryStream, FilesRoundTripAndReportErrors) {
  TempDir dir;
  TMemoryStream m;
  // The length is given because the data begins with a zero byte: two escaped bytes, a space and
  // four letters make 7.
  m.WriteBuffer("\x00\xFF data", 7);
  m.SaveToFile(dir.File("m.bin"));
  EXPECT_EQ(ReadBytes(dir.Path() / "m.bin"), std::string("\x00\xFF data", 7));
  TMemoryStream back;
  back.LoadFromFile(dir.File("m.bin"));
  EXPECT_EQ(Content(back), std::string("\x00\xFF data", 7));

  const WideString missing = dir.File("missing.bin");
  const WideString open = MessageOf<EFOpenError>([&] { back.LoadFromFile(missing); });
  EXPECT_TRUE(IsFileError(open, u"Cannot open file", missing));
  EXPECT_EQ(Content(back), std::string("\x00\xFF data", 7));  // unchanged by the failed load

  // Creating a file does not create its parent folder, so this path has to fail.
  const WideString nowhere = dir.File("no-such-dir/m.bin");
  const WideString create = MessageOf<EFCreateError>([&] { m.SaveToFile(nowhere); });
  EXPECT_TRUE(IsFileError(create, u"Cannot create file", nowhere));
}

TEST(TFileStream, CreateWriteReadSeekAndResize) {
  TempDir dir;
  const WideString name = dir.File("f.bin");
  WriteBytes(dir.Path() / "f.bin", "old content that is long");
  {
    TFileStream f(name, fmCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
    f.WriteBuffer("abcdef", 6);
    EXPECT_EQ(f.Seek(2, TSeekOrigin::soBeginning), 2);
    // Writing in the middle replaces "cd" and keeps "ef" behind it.
    f.WriteBuffer("XY", 2);
    EXPECT_EQ(f.FileName(), name);
  }
  EXPECT_EQ(ReadBytes(dir.Path() / "f.bin"), "abXYef");
  {
    // Opening for read and write keeps the content, unlike fmCreate.
    TFileStream f(name, fmOpenReadWrite | fmShareExclusive);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 6);
    EXPECT_EQ(f.Position(), 6);
    // The position was 6, so cutting the file to 3 bytes moves it to 3.
    f.SetSize(3);
    EXPECT_EQ(f.Position(), 3);
    EXPECT_EQ(f.Size(), 3);
    EXPECT_EQ(f.Seek(-1, TSeekOrigin::soEnd), 2);
    // One byte is left after position 2, so a request for 2 is a short read.
    EXPECT_EQ(MessageOf<EReadError>([&] { f.ReadBuffer(buf, 2); }), u"Stream read error");
  }
  EXPECT_EQ(ReadBytes(dir.Path() / "f.bin"), "abX");
  {
    TFileStream f(name, fmOpenRead | fmShareDenyNone);
    // The open succeeds and the refusal comes only at the write, with the plain stream text and no
    // file name.
    EXPECT_EQ(MessageOf<EWriteError>([&] { f.WriteBuffer("z", 1); }), u"Stream write error");
  }
}

TEST(TFileStream, OpenAndCreateErrorsNameTheFile) {
  TempDir dir;
  const WideString missing = dir.File("missing.txt");
  const WideString open = MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); });
  EXPECT_TRUE(IsFileError(open, u"Cannot open file", missing));
  const WideString nowhere = dir.File("no-such-dir/x.txt");
  const WideString create = MessageOf<EFCreateError>([&] { TFileStream f(nowhere, fmCreate); });
  EXPECT_TRUE(IsFileError(create, u"Cannot create file", nowhere));
  // A folder is no file to stream.
  const WideString folder = dir.Path().u16string();
  // POSIX lets a folder be opened for reading, so success of the system call alone is not enough
  // to accept it.
  EXPECT_THROW(TFileStream(folder, fmOpenRead | fmShareDenyNone), EFOpenError);
}

TEST(TFileStream, ShareModesExcludeOtherOpens) {
  TempDir dir;
  const WideString name = dir.File("shared.bin");
  WriteBytes(dir.Path() / "shared.bin", "data");
  const uint16_t readDenyWrite = fmOpenRead | fmShareDenyWrite;
  const uint16_t readDenyNone = fmOpenRead | fmShareDenyNone;
  const uint16_t writeDenyNone = fmOpenWrite | fmShareDenyNone;
  const uint16_t readWriteDenyNone = fmOpenReadWrite | fmShareDenyNone;
  // The first stream stays open while the second is tried. Sharing is checked both ways: the
  // second's access against what the first denies, and the first's access against what the second
  // denies. So a writer that denies nothing still blocks a later reader that denies writing. A
  // mode without share bits, such as plain fmCreate, excludes others.
  struct Case {
    uint16_t first;
    uint16_t second;
    bool allowed;
  } cases[] = {
      {readDenyWrite, readDenyWrite, true},
      {readDenyWrite, readDenyNone, true},
      {readDenyWrite, writeDenyNone, false},
      {readDenyWrite, readWriteDenyNone, false},
      {readDenyNone, readWriteDenyNone, true},
      {writeDenyNone, readDenyWrite, false},
      {writeDenyNone, writeDenyNone, true},
      {fmOpenRead | fmShareExclusive, readDenyNone, false},
      {readDenyNone, fmOpenRead | fmShareExclusive, false},
      {fmOpenRead, readDenyNone, false},  // compatibility mode denies like exclusive
      {fmOpenRead | fmShareDenyRead, readDenyNone, false},
      {fmOpenRead | fmShareDenyRead, writeDenyNone, true},
      {readDenyNone, static_cast<uint16_t>(fmCreate | fmShareDenyNone), true},
      {readDenyNone, fmCreate, false},
  };
  for (const auto& c : cases) {
    // An allowed fmCreate empties the file, so each case starts from fresh content.
    WriteBytes(dir.Path() / "shared.bin", "data");
    {
      TFileStream first(name, c.first);
      if (c.allowed) {
        EXPECT_NO_THROW(TFileStream(name, c.second)) << std::hex << c.first << " then " << c.second;
      } else {
        // The mask removes the share bits, so fmCreate is recognised with or without them; it
        // decides which error text is expected.
        const bool create = (c.second & 0xFF00) == fmCreate;
        const WideString message = MessageOf<EStreamError>([&] { TFileStream second(name, c.second); });
        EXPECT_EQ(message, WideString(create ? u"Cannot create file \"" : u"Cannot open file \"") + name +
                               u"\". " + SharingViolationMessage())
            << std::hex << c.first << " then " << c.second;
      }
    }
    // Read once the first stream is gone (it may deny readers); a refused fmCreate truncates nothing.
    EXPECT_EQ(ReadBytes(dir.Path() / "shared.bin"),
              c.allowed && (c.second & 0xFF00) == fmCreate ? "" : "data");
  }
  { TFileStream exclusive(name, fmOpenReadWrite | fmShareExclusive); }
  // The exclusive stream above lived only inside its braces; had its lock outlasted it, this open
  // would be refused.
  EXPECT_NO_THROW(TFileStream(name, fmOpenReadWrite | fmShareExclusive));  // released on destruction
}
