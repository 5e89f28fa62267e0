// LMDB alone reading a byte copy of a corvaneC file: the engine's own
// `index:0` (the unique id) and `records` sub-databases, read with LMDB calls
// the way an LMDB program reads them (the index entry, then the record by its
// address) and nothing more: no checksum checked, no definition or owner
// looked at, no lock taken. The reference every read of the benchmark is
// measured against, on the same pages the library reads.
//
// Each reader keeps its snapshot between lookups and renews it only when the
// file has a newer commit (mdb_env_info's last transaction id), as the
// library does, so an unchanged file costs both the same check and a file
// with a writer costs both a renewal per commit.
#ifndef CORVANE_BENCH_RAW_LMDB_H
#define CORVANE_BENCH_RAW_LMDB_H

#include <lmdb.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "storage/record_envelope.h"

namespace corvane::bench {

class RawLmdbFile {
 public:
  // Opens the copy at `path` for reading and writing (throws StoreError).
  explicit RawLmdbFile(const std::string& path) {
    Check(mdb_env_create(&env_), "mdb_env_create");
    Check(mdb_env_set_maxdbs(env_, 128), "mdb_env_set_maxdbs");
    Check(mdb_env_set_maxreaders(env_, 1024), "mdb_env_set_maxreaders");
    Check(mdb_env_set_mapsize(env_, size_t{1} << 34), "mdb_env_set_mapsize");
    Check(mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS, 0644), "mdb_env_open");
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    Check(mdb_dbi_open(txn, "records", 0, &records_), "mdb_dbi_open records");
    Check(mdb_dbi_open(txn, "index:0", 0, &byId_), "mdb_dbi_open index:0");
    Check(mdb_txn_commit(txn), "mdb_txn_commit");
  }
  ~RawLmdbFile() { mdb_env_close(env_); }
  RawLmdbFile(const RawLmdbFile&) = delete;
  RawLmdbFile& operator=(const RawLmdbFile&) = delete;

  MDB_env* env() const { return env_; }
  MDB_dbi records() const { return records_; }
  MDB_dbi byId() const { return byId_; }

  // The engine's key of an Integer id: big-endian, sign bit flipped.
  static void EncodeId(uint32_t id, uint8_t* key) {
    const uint32_t flipped = id ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(flipped >> (24 - 8 * i));
  }
  // The record's bytes in its stored envelope.
  static const uint8_t* RecordBytes(const MDB_val& stored) {
    if (stored.mv_size != engine::envelope::kPlainRecord + kRecordLength) throw StoreError("unexpected record size");
    return static_cast<const uint8_t*>(stored.mv_data) + engine::envelope::kPlainRecord;
  }

  // One reader: a read transaction kept between lookups.
  class Reader {
   public:
    explicit Reader(const RawLmdbFile& file) : file_(file) {
      Check(mdb_txn_begin(file.env_, nullptr, MDB_RDONLY, &txn_), "mdb_txn_begin");
    }
    ~Reader() { mdb_txn_abort(txn_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Takes the file's latest commit when the snapshot is older.
    void Refresh() {
      MDB_envinfo info;
      Check(mdb_env_info(file_.env_, &info), "mdb_env_info");
      if (info.me_last_txnid == mdb_txn_id(txn_)) return;
      mdb_txn_reset(txn_);
      Check(mdb_txn_renew(txn_), "mdb_txn_renew");
    }
    // The record of `id` copied into `record` (throws when it is missing).
    void Lookup(uint32_t id, uint8_t* record) {
      Refresh();
      uint8_t idKey[kIdLength];
      EncodeId(id, idKey);
      MDB_val key{kIdLength, idKey}, value;
      Check(mdb_get(txn_, file_.byId_, &key, &value), "mdb_get by id");
      MDB_val address{4, value.mv_data};
      Check(mdb_get(txn_, file_.records_, &address, &value), "mdb_get record");
      std::memcpy(record, RecordBytes(value), kRecordLength);
    }
    MDB_txn* txn() const { return txn_; }

   private:
    const RawLmdbFile& file_;
    MDB_txn* txn_ = nullptr;
  };

  // One durable commit that changes the last byte of record `id` to `stamp`.
  void UpdateOne(uint32_t id, uint8_t stamp) {
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    uint8_t idKey[kIdLength];
    EncodeId(id, idKey);
    MDB_val key{kIdLength, idKey}, value;
    int rc = mdb_get(txn, byId_, &key, &value);
    uint8_t address[4];
    if (rc == 0) std::memcpy(address, value.mv_data, 4);
    MDB_val addressKey{4, address};
    if (rc == 0) rc = mdb_get(txn, records_, &addressKey, &value);
    std::string stored;
    if (rc == 0) {
      stored.assign(static_cast<const char*>(value.mv_data), value.mv_size);
      stored.back() = static_cast<char>(stamp);
      MDB_val changed{stored.size(), stored.data()};
      rc = mdb_put(txn, records_, &addressKey, &changed, 0);
    }
    if (rc != 0) {
      mdb_txn_abort(txn);
      Check(rc, "update");
    }
    Check(mdb_txn_commit(txn), "mdb_txn_commit");
  }

  static void Check(int rc, const char* what) {
    if (rc != 0) throw StoreError(std::string(what) + ": " + mdb_strerror(rc));
  }

 private:
  MDB_env* env_ = nullptr;
  MDB_dbi records_ = 0;
  MDB_dbi byId_ = 0;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_RAW_LMDB_H
