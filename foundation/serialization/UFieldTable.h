#pragma once
// Field tables: each record or class names its public fields once, in declaration order, and
// every field-by-field walker (parameter writer and reader, record differences) visits them.
//
// A record:
//
//   struct TMobileCameraServerStatus {
//     int32_t DeviceConnections = 0;
//     int32_t DeviceTraffic = 0;
//     ROAMLENS_FIELDS(DeviceConnections, DeviceTraffic)
//   };
//
// A class walked by the class serializer lists its own fields, then its base's (see
// ROAMLENS_CLASS_FIELDS and, for commands, ROAMLENS_COMMAND in UCommunicationLibrary.h).
//
// The table is a static member template VisitFields(self, visitor) that calls
// visitor("FieldName", self.FieldName) for each field in order; it can also be written by hand,
// for example to mark a field with a wrapper such as AsBooleanParam.

// A for-each over up to 342 macro arguments (rescanned expansion; needs __VA_OPT__).
#define ROAMLENS_PP_PARENS ()
#define ROAMLENS_PP_EXPAND(...) ROAMLENS_PP_EXPAND4(ROAMLENS_PP_EXPAND4(ROAMLENS_PP_EXPAND4(ROAMLENS_PP_EXPAND4(__VA_ARGS__))))
#define ROAMLENS_PP_EXPAND4(...) ROAMLENS_PP_EXPAND3(ROAMLENS_PP_EXPAND3(ROAMLENS_PP_EXPAND3(ROAMLENS_PP_EXPAND3(__VA_ARGS__))))
#define ROAMLENS_PP_EXPAND3(...) ROAMLENS_PP_EXPAND2(ROAMLENS_PP_EXPAND2(ROAMLENS_PP_EXPAND2(ROAMLENS_PP_EXPAND2(__VA_ARGS__))))
#define ROAMLENS_PP_EXPAND2(...) ROAMLENS_PP_EXPAND1(ROAMLENS_PP_EXPAND1(ROAMLENS_PP_EXPAND1(ROAMLENS_PP_EXPAND1(__VA_ARGS__))))
#define ROAMLENS_PP_EXPAND1(...) __VA_ARGS__
#define ROAMLENS_PP_FOR_EACH(macro, ...) __VA_OPT__(ROAMLENS_PP_EXPAND(ROAMLENS_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define ROAMLENS_PP_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(ROAMLENS_PP_FOR_EACH_AGAIN ROAMLENS_PP_PARENS(macro, __VA_ARGS__))
#define ROAMLENS_PP_FOR_EACH_AGAIN() ROAMLENS_PP_FOR_EACH_STEP

#define ROAMLENS_PP_FIELD_ENTRY(field) roamlens_visitor_(#field, roamlens_self_.field);

// The field table of a record: its fields in declaration order.
#define ROAMLENS_FIELDS(...)                                                           \
  template <class RoamlensSelf_, class RoamlensVisitor_>                               \
  static void VisitFields([[maybe_unused]] RoamlensSelf_& roamlens_self_,              \
                          [[maybe_unused]] RoamlensVisitor_& roamlens_visitor_) {      \
    ROAMLENS_PP_FOR_EACH(ROAMLENS_PP_FIELD_ENTRY, __VA_ARGS__)                         \
  }

// The overrides through which the class serializer reaches the table of an object's actual class
// (the class must derive from TFieldTableObject, URecordSerialization.h).
#define ROAMLENS_FIELD_TABLE_HOOKS()                                                              \
  void WriteFields(::roamlens::TFieldWriter& roamlens_writer_) const override {                   \
    VisitFields(*this, roamlens_writer_);                                                         \
  }                                                                                               \
  void ReadFields(::roamlens::TFieldReader& roamlens_reader_) override {                          \
    VisitFields(*this, roamlens_reader_);                                                         \
  }

// The field table of a class: its own public fields in declaration order, then those of Base.
// Leaves the access at public.
#define ROAMLENS_CLASS_FIELDS(Base, ...)                                               \
public:                                                                                \
  template <class RoamlensSelf_, class RoamlensVisitor_>                               \
  static void VisitFields(RoamlensSelf_& roamlens_self_,                               \
                          RoamlensVisitor_& roamlens_visitor_) {                       \
    ROAMLENS_PP_FOR_EACH(ROAMLENS_PP_FIELD_ENTRY, __VA_ARGS__)                         \
    Base::VisitFields(roamlens_self_, roamlens_visitor_);                              \
  }                                                                                    \
  ROAMLENS_FIELD_TABLE_HOOKS()
