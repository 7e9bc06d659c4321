/*
 * Sorts up to 64 bytes of the text into two bit masks, which Find() then searches for the next
 * separator. Bit i stands for the byte at block_ + i, and every record end is also set as a field
 * end. Both masks and block_ change together, since Find() shifts the masks by the distance from
 * block_.
 */
#include "KolvoScanUnit.h"

#include <algorithm>
#include <cassert>

#if defined(__SSE2__) && !defined(KOLVO_PLAIN_SCAN)
#include <emmintrin.h>
#define KOLVO_SSE2_SCAN 1
#endif

bool SeparatorScan::Vectorized() {
#ifdef KOLVO_SSE2_SCAN
  return true;
#else
  return false;
#endif
}

void SeparatorScan::Classify(std::size_t start) {
  assert(start < size_);
  block_ = start;
  const Byte* const block = text_ + start;
  const std::size_t length = std::min(size_ - start, kBlock);
  std::uint64_t fields = 0, records = 0;
  std::size_t i = 0;
#ifdef KOLVO_SSE2_SCAN
  // Sixteen bytes at a time, as far as the text reaches.
  if (!plain_) {
    const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                  zero = _mm_setzero_si128();
    // Fewer than 16 remaining bytes go to the loop below, so no load reads past the text.
    for (; length - i >= 16; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      const __m128i ends =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                       _mm_cmpeq_epi8(bytes, zero));
      const auto recordBits =
          static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(ends)));
      const auto tabBits = static_cast<std::uint64_t>(
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))));
      records |= recordBits << i;
      fields |= (recordBits | tabBits) << i;
    }
  }
#endif
  for (; i < length; ++i) {
    const Byte byte = block[i];
    const bool record = byte == '\r' || byte == '\n' || byte == 0;
    records |= std::uint64_t{record} << i;
    fields |= std::uint64_t{record || byte == '\t'} << i;
  }
  // For "a", TAB, "b", CR the record mask is binary 1000 and the field mask 1010.
  recordEnds_ = records;
  fieldEnds_ = fields;
}
