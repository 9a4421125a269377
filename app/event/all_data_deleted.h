#pragma once

// Deleting all data on the telescope has succeeded: media views reload their lists.
struct AllDataDeleted {
  bool operator==(const AllDataDeleted&) const = default;
};
