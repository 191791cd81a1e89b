/*
 * Keeps a descriptor's constant value and its byte form in step, copies descriptors, and stores
 * owned descriptors while handing out raw pointers to them.
 */
#include "unIntermObj.h"

void TIntermObj::SetConstValue(int64_t v) {
  constValue_ = v;
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 4; ++i) ValueBytes[size_t(i)] = uint8_t(u >> (8 * i));
}

void TIntermObj::SetValue(uint32_t low, uint32_t high) {
  SetConstValue(static_cast<int64_t>((uint64_t(high) << 32) | low));
}

void TIntermObj::SetParent(TIntermObj* parent) {
  parent_ = parent;
  if (parent) ScopeClass = skConstant;
}

void TIntermObj::AssignFrom(const TIntermObj& other) {
  if (&other == this) return;
  StorageClass = other.StorageClass;
  constValue_ = other.constValue_;
  ValueBytes = other.ValueBytes;
  Size = other.Size;
  // The pointer is shared and adopted_ is not copied, so a child adopted by other must outlive its
  // use here.
  Child = other.Child;
  Members = other.Members;
  IsArray = other.IsArray;
  IsRoutine = other.IsRoutine;
  Descriptor = other.Descriptor;
  Dimensions = other.Dimensions;
  IsPointer = other.IsPointer;
  TypeCode = other.TypeCode;
}

TIntermObj* TIntermObj::AdoptChild(std::unique_ptr<TIntermObj> child) {
  // The raw pointer is taken before the move empties child. Earlier children stay owned in
  // adopted_.
  Child = child.get();
  if (child) adopted_.push_back(std::move(child));
  return Child;
}

TIntermObj* TIntermObjList::Add(std::unique_ptr<TIntermObj> obj) {
  items_.push_back(std::move(obj));
  return items_.back().get();
}
