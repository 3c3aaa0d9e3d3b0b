#pragma once
// What a library mesh does to a triangle list with one material id per triangle before it can be drawn by
// material: the triangles are sorted by id and each id's run becomes one attribute range.
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/qodmesh.h"

namespace mesh {

// Reorders the index triples (three per triangle, one id per triangle) so that the ids ascend, keeping the order
// of triangles with equal ids, and returns one range per id present, in ascending id order. A range's vertices
// span the lowest to the highest index its triangles use. The spans must hold 3n indices and n ids.
std::vector<AttributeRange> SortByAttribute(std::span<uint16_t> indices, std::span<const uint32_t> ids);

// The same sort straight from a file's stored triangle list: storedIndices holds 3n little-endian u16 indices,
// storedIds n little-endian u32 ids, at any alignment. The sorted triangles go to `sorted` (3n indices), the
// ranges to `ranges`. False, with both outputs empty, when an index is not below vertexLimit or the byte counts
// do not agree.
bool SortStoredByAttribute(std::span<const uint8_t> storedIndices, std::span<const uint8_t> storedIds,
                           uint32_t vertexLimit, std::vector<uint16_t>& sorted, std::vector<AttributeRange>& ranges);

} // namespace mesh
