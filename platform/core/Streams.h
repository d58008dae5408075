// Streams: a positioned sequence of bytes.
//
//   TStream        the abstract stream; ReadBuffer/WriteBuffer raise on a short transfer.
//   TMemoryStream  a growable buffer held whole in memory.
//   TFileStream    a file opened with a mode and a share mode (fmOpenRead | fmShareDenyWrite,
//                  fmCreate, ...). Windows honours share modes; on Linux a read that denies
//                  writers takes a shared advisory lock, which is as close as the OS allows.
//
// Files the system writes as a whole go through WriteFileAtomic (platform/fs/Files.h), not
// through a TFileStream opened with fmCreate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Transfer up to count bytes; return the number transferred (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies all of source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FSize); }
  void SetSize(int64_t newSize) override;  // keeps the position unless it is beyond the end

  void Clear();  // size and position 0, memory released
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }

  void LoadFromStream(TStream& source);          // whole source from its start; position 0
  void LoadFromFile(const WideString& fileName);  // raises EFOpenError
  void SaveToStream(TStream& target);            // the whole content at target's position
  void SaveToFile(const WideString& fileName);    // atomic replace; raises EFCreateError

 private:
  std::vector<uint8_t> FData;  // capacity; FSize bytes are valid
  size_t FSize = 0;
  size_t FPosition = 0;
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
  // Raises EFOpenError (or EFCreateError for fmCreate) naming the file and the OS's reason.
  TFileStream(const WideString& fileName, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const WideString& FileName() const { return FFileName; }

 private:
  struct Handle;
  WideString FFileName;
  std::unique_ptr<Handle> FHandle;
};
