// Owners and byte helpers shared by the bulk-transfer tests.
#ifndef CORVANE_TESTS_BULK_SUPPORT_H
#define CORVANE_TESTS_BULK_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bulk/buffer_object.h"
#include "corvaneC.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace corvane::testing {

// unique_ptr calls a deleter only for a non-null pointer, so an empty owner releases nothing. The
// status of the free call is dropped here, so a test that wants to check it must call the free
// function itself.
struct FilterRelease {
  void operator()(CorvaneFilter* f) const { CorvaneFilterFree(f); }
};
struct AttributesRelease {
  void operator()(CorvaneBulkRetrieveAttributes* a) const { CorvaneBulkRetrieveAttributesFree(a); }
};
struct RetrieveResultRelease {
  void operator()(CorvaneBulkRetrieveResult* r) const { CorvaneBulkRetrieveResultFree(r); }
};
struct PayloadRelease {
  void operator()(CorvaneBulkCreatePayload* p) const { CorvaneBulkCreatePayloadFree(p); }
};
struct CreateResultRelease {
  void operator()(CorvaneBulkCreateResult* r) const { CorvaneBulkCreateResultFree(r); }
};

using FilterPtr = std::unique_ptr<CorvaneFilter, FilterRelease>;
using AttributesPtr = std::unique_ptr<CorvaneBulkRetrieveAttributes, AttributesRelease>;
using RetrieveResultPtr = std::unique_ptr<CorvaneBulkRetrieveResult, RetrieveResultRelease>;
using PayloadPtr = std::unique_ptr<CorvaneBulkCreatePayload, PayloadRelease>;
using CreateResultPtr = std::unique_ptr<CorvaneBulkCreateResult, CreateResultRelease>;

// EXPECT_EQ is used because gtest's ASSERT_ macros return without a value and so do not compile in
// a function that returns an owner. A failed allocation is therefore reported but the calling test
// goes on.
inline FilterPtr NewFilter() {
  CorvaneFilter* f = nullptr;
  EXPECT_EQ(CorvaneFilterAllocate(&f), 0);
  return FilterPtr(f);
}
inline AttributesPtr NewAttributes() {
  CorvaneBulkRetrieveAttributes* a = nullptr;
  EXPECT_EQ(CorvaneBulkRetrieveAttributesAllocate(&a), 0);
  return AttributesPtr(a);
}
inline RetrieveResultPtr NewRetrieveResult() {
  CorvaneBulkRetrieveResult* r = nullptr;
  EXPECT_EQ(CorvaneBulkRetrieveResultAllocate(&r), 0);
  return RetrieveResultPtr(r);
}
inline PayloadPtr NewPayload() {
  CorvaneBulkCreatePayload* p = nullptr;
  EXPECT_EQ(CorvaneBulkCreatePayloadAllocate(&p), 0);
  return PayloadPtr(p);
}
inline CreateResultPtr NewCreateResult() {
  CorvaneBulkCreateResult* r = nullptr;
  EXPECT_EQ(CorvaneBulkCreateResultAllocate(&r), 0);
  return CreateResultPtr(r);
}

// The filter record at the start of a filter, as bytes.
inline std::vector<uint8_t> RecordBytes(const CorvaneFilter* f) {
  // The copy is a snapshot that later setters cannot change. It includes the constant's pointer
  // value but not the bytes pointed to.
  return std::vector<uint8_t>(f->buffer, f->buffer + filter_record::kSize);
}
// Borrowed from the filter: load it again after a setter that replaces or drops the constant.
inline const uint8_t* ConstantOf(const uint8_t* record) {
  return static_cast<const uint8_t*>(LoadPointer(record, filter_record::kConstant));
}

// The length is explicit, so the text may contain zero bytes.
inline std::vector<uint8_t> Bytes(const char* text, size_t length) { return std::vector<uint8_t>(text, text + length); }

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_BULK_SUPPORT_H
