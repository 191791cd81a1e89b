/*
 * Grows and empties an owning list; element pointers survive its reallocation.
 */
#include "unElements.h"

TElement* TElementList::Add(std::unique_ptr<TElement> e) {
  items_.push_back(std::move(e));
  return items_.back().get();
}

TElement* TElementList::Add() { return Add(std::make_unique<TElement>()); }

// Pops singly because vector::clear() guarantees no destruction order.
void TElementList::Clear() {
  while (!items_.empty()) items_.pop_back();
}
