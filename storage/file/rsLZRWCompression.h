// rsLZRWCompression: the block compression of embedded data files.
//
// A byte stream is cut into blocks of at most 32,782 bytes. Each block is compressed on its own
// by a hash-based match finder over a 4,096-byte window and written as a frame: its length L as
// 32 bits little-endian, then the L block bytes. A compressed stream is nothing but its frames.
//
// Example:
//   const std::string text(1000, 'x');
//   TMemoryStream source, packed, restored;
//   source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
//   source.SetPosition(0);
//   CompressStream(source, packed);      // frames appended to packed
//   packed.SetPosition(0);
//   DecompressStream(packed, restored);  // source's bytes appended to restored
//   if (packed.Size() >= source.Size() || restored.Size() != source.Size())
//     throw std::logic_error("not as shown");
//
// Block layout. Byte 0 is a flag: 0x80 stored (the input bytes follow unchanged), anything else
// compressed (the compressor writes 0x40). A compressed block is a sequence of items, described
// by 16-bit control words written high byte first: the first at bytes 1 and 2, the next one in
// the data after every 16 items; each describes its 16 items most significant bit first
// (0 literal, 1 copy or run; unused bits 0). Items:
//   literal  1 byte   the byte itself
//   copy     2 bytes  b0 b1: offset b0 * 16 + (b1 >> 4) in 1..4095, length (b1 & 15) + 3:
//                     the length bytes starting offset bytes back in the output, one by one
//   run      4 bytes  0 hi lo v (offset 0 in the copy layout): hi * 256 + lo + 16 bytes of v
//
// Threads: the compressor's hash table (4,096 16-bit positions, a mark for none) is one table
// for the whole process, so compression is not reentrant: only one CompressBlock (and so one
// CompressStream or FindMatch) may run at a time in the process. Decompression uses no shared
// state.
//
// Malformed input: decompression accepts any bytes. A frame longer than 32,783 bytes, and a
// block that would read past its own end, expand beyond 32,782 bytes or copy from before the
// start of its output, raise TrsException ("Storage library error: " and a detail); the frames
// expanded before stay appended to the destination.
#pragma once

#include <cstdint>

#include "platform/core/Streams.h"

namespace vlmx {

// Input bytes of one block, at most.
inline constexpr int32_t rsLZRWBlockSize = 32782;
// Bytes of the longest block: a full input block stored.
inline constexpr int32_t rsLZRWMaxBlockLength = rsLZRWBlockSize + 1;
// Room CompressBlock needs for n input bytes: an item and a control word may pass n before the
// stored form replaces them.
constexpr int32_t rsLZRWCompressRoom(int32_t n) { return n + 6; }

// Compresses data[0 .. n-1] (n in 1..32,782) into out, which has room for n + 6 bytes, and
// returns the block length L: at most n for a compressed block, n + 1 for a stored one. Uses and
// refills the process-wide hash table.
int32_t CompressBlock(const uint8_t* data, int32_t n, uint8_t* out);

// The match finder of CompressBlock, on the process-wide hash table: looks up the earlier
// position recorded for the three bytes at x, records x in its place, and returns the length
// (3..18, never past n) of the match with that position, setting position; 0 when there is none
// (no position recorded, 4,096 or more bytes back, a position of 32,768 or more, fewer than 3
// equal bytes). With fewer than three bytes left at x no match is possible and the table is left
// as it is.
int32_t FindMatch(const uint8_t* data, int32_t x, int32_t n, int32_t& position);

// Expands the block of l bytes (1..32,783) into out, which has room for 32,782 bytes, and returns
// the number of bytes produced. out's bytes beyond that number may have been written too.
// Raises TrsException for a malformed block (see above).
int32_t DecompressBlock(const uint8_t* block, int32_t l, uint8_t* out);

// Reads source from its position to its end and appends one frame per block of 32,782 bytes
// (the last one shorter) to dest. An empty source gives no frame.
void CompressStream(TStream& source, TStream& dest);

// Reads frames from source's position and appends their expanded bytes to dest. Stops at the end
// of source, at a frame length of 0 and at a frame whose block is cut short (that block is
// dropped). Raises TrsException for a frame or block that is malformed.
void DecompressStream(TStream& source, TStream& dest);

}  // namespace vlmx
