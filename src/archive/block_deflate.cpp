// SPDX-License-Identifier: MIT
#include "archive/block_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/deflate_ends.h"
#include "base/encoding/crc32.h"

namespace vondrel::archive {

namespace {

constexpr int kLevel = 6;
// At most this many threads, so that the blocks in flight (one per thread and a few waiting) stay
// near 64 MiB on a machine with many processors.
constexpr int kMaxThreads = 24;

struct Block {
  std::unique_ptr<char[]> bytes;  // not zero-filled: only what is read is ever touched
  std::size_t size = 0;
};

struct Piece {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  uint32_t crc = 0;
  uint64_t in_size = 0;
};

// One worker's compressor, kept over the blocks it compresses. Each block becomes a whole deflate
// stream of its own (libdeflate carries no window from one call to the next, and at level 6 it is
// about twice as fast as zlib for the same size); every one but the last is then opened at its
// end, so that the pieces join into one stream.
class BlockDeflater {
 public:
  BlockDeflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {}
  ~BlockDeflater() { libdeflate_free_compressor(compressor_); }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  Piece run(const Block& block, bool last) {
    Piece piece;
    piece.in_size = block.size;
    piece.crc = checksum::crc32_update(0, {block.bytes.get(), block.size});
    if (!compressor_) return piece;
    const std::size_t capacity =
        std::max(libdeflate_deflate_compress_bound(compressor_, block.size),
                 stored_size(block.size)) +
        kOpenEndRoom;
    piece.bytes.reset(new char[capacity]);
    auto* out = reinterpret_cast<unsigned char*>(piece.bytes.get());
    piece.size =
        libdeflate_deflate_compress(compressor_, block.bytes.get(), block.size, out, capacity);
    // The bound makes room for any input, so neither of these happens with a sound compressor;
    // stored blocks, which always join, are the way out all the same.
    if (piece.size == 0 || (!last && !ends_.open_end(out, piece.size)))
      piece.size = store(block, out, last);
    return piece;
  }

 private:
  static constexpr std::size_t kStoredMax = 65535;

  static std::size_t stored_size(std::size_t n) { return n + 5 * (n / kStoredMax + 1); }

  // The block as stored blocks, which begin and end on byte boundaries; the last one is final
  // when the block ends the stream.
  static std::size_t store(const Block& block, unsigned char* out, bool last) {
    std::size_t size = 0, at = 0;
    do {
      const auto n = static_cast<uint16_t>(std::min(kStoredMax, block.size - at));
      at += n;
      const unsigned char header[5] = {
          static_cast<unsigned char>(last && at == block.size),
          static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8),
          static_cast<unsigned char>(~n & 0xFF), static_cast<unsigned char>((~n >> 8) & 0xFF)};
      std::memcpy(out + size, header, 5);
      if (n) std::memcpy(out + size + 5, block.bytes.get() + at - n, n);
      size += 5 + n;
    } while (at < block.size);
    return size;
  }

  libdeflate_compressor* compressor_;
  DeflateEnds ends_;
};

// A fixed set of threads that run tasks in the order given; each thread owns one deflater.
class WorkerPool {
 public:
  using Task = std::packaged_task<Piece(BlockDeflater&)>;

  explicit WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  std::future<Piece> submit(Task task) {
    std::future<Piece> result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void work() {
    BlockDeflater deflater;
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task(deflater);
    }
  }

  std::mutex mutex_;  // the queue and stopping_ are shared by the caller and the workers
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::size_t deflate_buffer(std::string_view in, char* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);
  if (!c) return 0;
  std::size_t n = libdeflate_deflate_compress(c, in.data(), in.size(), out, capacity);
  libdeflate_free_compressor(c);
  return n;
}

StreamResult deflate_stream(const BlockReader& read, uint64_t size, const PieceWriter& write,
                            int threads) {
  StreamResult result;
  threads = std::clamp(threads, 1, kMaxThreads);
  // A few blocks waiting beyond one per thread keep every thread busy while the reader and the
  // writer catch up: the blocks take about the same time each, so more would only hold memory.
  const std::size_t in_flight = static_cast<std::size_t>(threads) + 4;
  WorkerPool pool(threads);
  std::deque<std::future<Piece>> pending;
  uint64_t read_so_far = 0;
  bool ended = false;  // the last block has been handed out

  auto take_front = [&]() {
    Piece piece = pending.front().get();
    pending.pop_front();
    if (result.error) return;
    result.crc = checksum::crc32_joined(result.crc, piece.crc, piece.in_size);
    result.in_size += piece.in_size;
    if (!piece.bytes) {
      result.error = ENOMEM;
      return;
    }
    result.out_size += piece.size;
    result.error = write({piece.bytes.get(), piece.size});
  };

  while (!ended || !pending.empty()) {
    while (!ended && !result.error && pending.size() < in_flight) {
      auto block = std::make_shared<Block>();
      std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(kDeflateBlock, size - read_so_far));
      block->bytes.reset(new char[std::max<std::size_t>(want, 1)]);
      int error = want > 0 ? read(block->bytes.get(), want, block->size) : 0;
      if (error) {
        result.error = error;
        result.read_failed = true;
        break;
      }
      read_so_far += block->size;
      // A file that shrank while it was read ends early; an empty last block ends the stream.
      ended = block->size < want || read_so_far == size;
      pending.push_back(pool.submit(WorkerPool::Task(
          [block, last = ended](BlockDeflater& d) { return d.run(*block, last); })));
    }
    if (pending.empty()) break;
    take_front();
    if (result.error) {
      while (!pending.empty()) {
        pending.front().wait();
        pending.pop_front();
      }
      break;
    }
  }
  return result;
}

}  // namespace vondrel::archive
