#pragma once
// Tournament level from tournament points: level L starts at 50 × L × (L − 1) points.
namespace proto {

// 1 for 0…99 points, 2 for 100…299, 3 for 300…599; negative totals count as 0.
int GetUserLevel(int exp);

}  // namespace proto
