// SPDX-License-Identifier: MIT
#include "archive/block_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/crc32.h"

namespace vondrel::archive {

namespace {

constexpr int kLevel = 6;
constexpr std::size_t kDictionary = 32768;
// At most this many threads, so that the blocks in flight (two per thread) stay near 40 MiB on a
// machine with many processors.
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

// One worker's deflate state, kept over the blocks it compresses.
class BlockDeflater {
 public:
  BlockDeflater() {
    ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~BlockDeflater() {
    if (ok_) deflateEnd(&z_);
  }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Deflates one block; the last one ends the stream, every other ends on a byte boundary.
  Piece run(const Block& block, const Block* previous, bool last) {
    Piece piece;
    piece.in_size = block.size;
    piece.crc = checksum::crc32_update(0, {block.bytes.get(), block.size});
    if (!ok_) return piece;
    deflateReset(&z_);
    if (previous && previous->size > 0) {
      std::size_t take = std::min(previous->size, kDictionary);
      deflateSetDictionary(
          &z_, reinterpret_cast<const Bytef*>(previous->bytes.get()) + (previous->size - take),
          static_cast<uInt>(take));
    }
    // deflateBound leaves room for the sync marker and the final block's end as well.
    std::size_t capacity = deflateBound(&z_, static_cast<uLong>(block.size)) + 16;
    piece.bytes.reset(new char[capacity]);
    z_.next_in = reinterpret_cast<Bytef*>(block.bytes.get());
    z_.avail_in = static_cast<uInt>(block.size);
    z_.next_out = reinterpret_cast<Bytef*>(piece.bytes.get());
    z_.avail_out = static_cast<uInt>(capacity);
    deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
    piece.size = capacity - z_.avail_out;
    return piece;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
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
  // Two blocks waiting per thread keep every thread busy while the reader and writer catch up.
  const std::size_t in_flight = 2 * static_cast<std::size_t>(threads);
  WorkerPool pool(threads);
  std::deque<std::future<Piece>> pending;
  std::shared_ptr<const Block> previous;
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
      std::shared_ptr<const Block> before = previous;
      pending.push_back(
          pool.submit(WorkerPool::Task([block, before, last = ended](BlockDeflater& d) {
            return d.run(*block, before.get(), last);
          })));
      previous = block;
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
