// A test double for the atomic writer: the platform's file system with one step made to fail,
// as a full disk, a lost device or a locked target would make it fail.
#pragma once

#include <memory>
#include <vector>

#include "platform/fs/FileSystem.h"

using namespace vlmx;

class TFaultyFileSystem : public TFileSystemWrapper {
 public:
  enum TStep { fsNone, fsOpen, fsWrite, fsSync, fsClose, fsRename, fsMode };

  // step fails with the OS error code error; a failing write writes half of its bytes first.
  TFaultyFileSystem(TStep step, uint32_t error)
      : TFileSystemWrapper(DefaultFileSystem()), FStep(step), FError(error) {}

  std::vector<WideString> Temporaries;  // every temporary file created

  uint32_t CreateTemp(const WideString& path, WideString& tempPath,
                      std::unique_ptr<TWritableFile>& file) override {
    if (FStep == fsOpen) return FError;
    const uint32_t error = FTarget.CreateTemp(path, tempPath, file);
    if (error == 0) {
      Temporaries.push_back(tempPath);
      file = std::make_unique<TFaultyFile>(std::move(file), *this);
    }
    return error;
  }
  uint32_t OpenExisting(const WideString& path, std::unique_ptr<TWritableFile>& file) override {
    if (FStep == fsOpen) return FError;
    const uint32_t error = FTarget.OpenExisting(path, file);
    if (error == 0) file = std::make_unique<TFaultyFile>(std::move(file), *this);
    return error;
  }
  uint32_t Rename(const WideString& from, const WideString& to) override {
    return FStep == fsRename ? FError : FTarget.Rename(from, to);
  }

 private:
  class TFaultyFile : public TWritableFile {
   public:
    TFaultyFile(std::unique_ptr<TWritableFile> file, TFaultyFileSystem& fs)
        : FFile(std::move(file)), FFs(fs) {}
    uint32_t Append(const void* data, size_t size) override {
      if (FFs.FStep != fsWrite) return FFile->Append(data, size);
      FFile->Append(data, size / 2);
      return FFs.FError;
    }
    uint32_t Sync() override { return FFs.FStep == fsSync ? FFs.FError : FFile->Sync(); }
    uint32_t SetMode(uint32_t mode) override {
      return FFs.FStep == fsMode ? FFs.FError : FFile->SetMode(mode);
    }
    uint32_t Close() override {
      const uint32_t error = FFile->Close();
      return FFs.FStep == fsClose ? FFs.FError : error;
    }

   private:
    std::unique_ptr<TWritableFile> FFile;
    TFaultyFileSystem& FFs;
  };

  TStep FStep;
  uint32_t FError;
};
