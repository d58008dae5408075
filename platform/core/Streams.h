// Streams: a positioned sequence of bytes.
//
//   TStream        the abstract stream; ReadBuffer/WriteBuffer raise on a short transfer.
//   TMemoryStream  a growable buffer held whole in memory.
//   TFileStream    a file opened with a mode and a share mode (fmOpenRead | fmShareDenyWrite,
//                  fmCreate, ...). Windows honours share modes. On Linux every TFileStream
//                  records its access and its share mode in advisory locks (open file
//                  description locks far beyond any real file offset) and checks the others'
//                  before it opens, so TFileStreams of this system, in one process or several,
//                  exclude each other as on Windows; other programs are not held back.
//                  fmShareCompat denies others like fmShareExclusive, as on Windows.
//
// Example:
//   TMemoryStream m;
//   m.WriteBuffer("abc", 3);
//   m.SetPosition(0);
//   char c = 0;
//   m.ReadBuffer(&c, 1);  // 'a'
//   bool raised = false;
//   try {
//     char rest[3];
//     m.ReadBuffer(rest, 3);  // only 2 bytes left
//   } catch (const EReadError&) {
//     raised = true;
//   }
//   if (c != 'a' || !raised) throw std::logic_error("not as shown");
//
// Streams are not thread-safe; one owner uses a stream at a time.
// Files the system writes as a whole go through WriteFileAtomic (platform/fs/Files.h), not
// through a TFileStream opened with fmCreate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Types.h"

namespace vlmx {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Transfer up to count bytes; return the number transferred (0 at the end, for a count <= 0,
  // or when the OS refuses).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position; -1 when a file stream's OS refuses it. A memory stream accepts any
  // position: reads beyond the end give 0 bytes, writes beyond it fill the gap with zeros.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);  // the base class ignores it

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 (or less) copies all of source from its
  // start. Returns the number of bytes copied; a short read raises EReadError.
  virtual int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FSize); }
  // Keeps the position unless it is beyond the end; new bytes are zero. A negative or
  // impossible size raises EStreamError "Out of memory while expanding memory stream".
  void SetSize(int64_t newSize) override;
  // As the base class; at or past the end, read straight into the memory, which grows once.
  int64_t CopyFrom(TStream& source, int64_t count) override;

  void Clear();  // size and position 0, memory released
  uint8_t* Memory() { return FData.get(); }
  const uint8_t* Memory() const { return FData.get(); }

  void LoadFromStream(TStream& source);           // whole source from its start; position 0
  void LoadFromFile(const WideString& fileName);  // raises EFOpenError
  void SaveToStream(TStream& target);             // the whole content at target's position
  void SaveToFile(const WideString& fileName);    // atomic replace (a new file private); EFCreateError

 private:
  void Reserve(size_t size);
  // Room for count more bytes at the position (count > 0, position >= 0): the limit checked,
  // the memory reserved and a gap between the end and the position zeroed. The end the bytes
  // will reach; the size is left to the caller.
  uint64_t MakeRoom(int64_t count);
  // The bytes, from malloc: grown by realloc (large blocks move by remapping, not copying) and
  // never filled when they grow; FSize bytes of the FCapacity are valid.
  struct TFree {
    void operator()(uint8_t* p) const noexcept;
  };
  std::unique_ptr<uint8_t, TFree> FData;
  size_t FCapacity = 0;
  size_t FSize = 0;
  int64_t FPosition = 0;
};

// File open modes: one access mode ORed with one share mode.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,  // create or truncate, then read/write
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError "Cannot open file "%s". <reason>" (EFCreateError "Cannot create file
  // "%s". <reason>" for fmCreate) naming the file and the OS's reason. fmCreate truncates only
  // once the share check has passed.
  TFileStream(const WideString& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;  // raises EOSError when the OS refuses
  const WideString& FileName() const { return FFileName; }

 private:
  struct Handle;
  WideString FFileName;
  std::unique_ptr<Handle> FHandle;
};

}  // namespace vlmx
