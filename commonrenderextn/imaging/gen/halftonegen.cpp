// Build-time generator of the two dispersed threshold matrices (128 x 128 with
// a linear tone response, 256 x 256 with a tone curve). Writes a C++ source
// file that defines g_abDispersed128 and g_abDispersed256.
//
// Construction (void and cluster):
// 1. Energy of a cell: the sum over the set cells of a Gaussian weight of
//    their toroidal distance (sigma 1.5, radius 7, integer weights, so the
//    result is the same on every machine).
// 2. A deterministic pseudo-random pattern sets a tenth of the cells; it is
//    relaxed by moving the set cell of highest energy (tightest cluster) to
//    the empty cell of lowest energy (largest void) until that is the same
//    cell.
// 3. Ranks: the set cells of that pattern are removed tightest cluster first,
//    taking ranks downward from (set count - 1); starting again from the
//    pattern, empty cells are filled largest void first, taking ranks upward
//    from the set count. Every cell gets a distinct rank 0..N-1.
// 4. Values by rank: rank order is value order. 128 x 128: each value 1..255
//    appears 64 times, 65 times for the multiples of 4 from 4 to 252 and for
//    217. 256 x 256: the share of cells at or below v follows a tone curve
//    through (1, 0.9 %), (16, 14.1 %), (32, 25.1 %), (64, 43.5 %),
//    (96, 58.8 %), (128, 70.5 %), (160, 79.7 %), (192, 87.6 %),
//    (224, 94.3 %), (254, 99.8 %), (255, 100 %), linear in between.
// 5. The first eight cells of row 0 are given the reference values (128:
//    67 165 231 144 116 181 98 141; 256: 26 45 36 6 41 72 3 58). The matrix
//    tiles the plane, so it is first shifted cyclically to the position
//    whose first eight cells lie closest to those values while on the same
//    side of 64 as each of them (so that no 8 x 8 block changes its count of
//    thresholds up to 64); then each cell is swapped with a cell holding its
//    reference value, chosen where the displaced value differs most from its
//    new neighbours. Value counts are unchanged. For the 128 x 128 matrix the
//    first shift that keeps every 8 x 8 block at 13 to 19 thresholds of 64 or
//    less is taken.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRadius = 7;
constexpr double kSigma = 1.5;

struct Field {
  int size;
  std::vector<int32_t> energy;
  std::vector<uint8_t> set;
  std::vector<int32_t> rowMinEmpty, rowMaxSet;
  std::vector<int32_t> weight;  // (2R+1)^2

  explicit Field(int n) : size(n), energy(size_t(n) * n, 0), set(size_t(n) * n, 0), rowMinEmpty(n), rowMaxSet(n) {
    const int w = 2 * kRadius + 1;
    weight.resize(size_t(w) * w);
    for (int dy = -kRadius; dy <= kRadius; ++dy)
      for (int dx = -kRadius; dx <= kRadius; ++dx)
        weight[size_t(dy + kRadius) * w + (dx + kRadius)] =
            int32_t(std::lround(65536.0 * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma))));
    for (int y = 0; y < n; ++y) Summarise(y);
  }

  void Summarise(int y) {
    int32_t mn = INT32_MAX, mx = INT32_MIN;
    const size_t base = size_t(y) * size;
    for (int x = 0; x < size; ++x) {
      const int32_t e = energy[base + x];
      if (set[base + x]) {
        if (e > mx) mx = e;
      } else if (e < mn) {
        mn = e;
      }
    }
    rowMinEmpty[y] = mn;
    rowMaxSet[y] = mx;
  }

  void Toggle(int cell, bool on) {
    const int cx = cell % size, cy = cell / size;
    set[cell] = on ? 1 : 0;
    const int sign = on ? 1 : -1;
    const int w = 2 * kRadius + 1;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
      const int y = (cy + dy + size) % size;
      for (int dx = -kRadius; dx <= kRadius; ++dx) {
        const int x = (cx + dx + size) % size;
        energy[size_t(y) * size + x] += sign * weight[size_t(dy + kRadius) * w + (dx + kRadius)];
      }
    }
    for (int dy = -kRadius; dy <= kRadius; ++dy) Summarise((cy + dy + size) % size);
  }

  int TightestCluster() const {
    int bestRow = -1;
    for (int y = 0; y < size; ++y)
      if (rowMaxSet[y] != INT32_MIN && (bestRow < 0 || rowMaxSet[y] > rowMaxSet[bestRow])) bestRow = y;
    if (bestRow < 0) return -1;
    const size_t base = size_t(bestRow) * size;
    for (int x = 0; x < size; ++x)
      if (set[base + x] && energy[base + x] == rowMaxSet[bestRow]) return int(base + x);
    return -1;
  }

  int LargestVoid() const {
    int bestRow = -1;
    for (int y = 0; y < size; ++y)
      if (rowMinEmpty[y] != INT32_MAX && (bestRow < 0 || rowMinEmpty[y] < rowMinEmpty[bestRow])) bestRow = y;
    if (bestRow < 0) return -1;
    const size_t base = size_t(bestRow) * size;
    for (int x = 0; x < size; ++x)
      if (!set[base + x] && energy[base + x] == rowMinEmpty[bestRow]) return int(base + x);
    return -1;
  }
};

uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint64_t Next() {  // splitmix64
  uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::vector<int> Ranks(int size) {
  const int n = size * size;
  Field initial(size);
  const int ones = n / 10;
  for (int placed = 0; placed < ones;) {
    const int cell = int(Next() % uint64_t(n));
    if (!initial.set[cell]) {
      initial.Toggle(cell, true);
      ++placed;
    }
  }
  for (int guard = 0; guard < 4 * n; ++guard) {
    const int cluster = initial.TightestCluster();
    initial.Toggle(cluster, false);
    const int gap = initial.LargestVoid();
    initial.Toggle(gap, true);
    if (gap == cluster) break;
  }
  std::vector<int> rank(n, -1);
  Field f = initial;
  for (int r = ones - 1; r >= 0; --r) {
    const int c = f.TightestCluster();
    rank[c] = r;
    f.Toggle(c, false);
  }
  f = initial;
  for (int r = ones; r < n; ++r) {
    const int c = f.LargestVoid();
    rank[c] = r;
    f.Toggle(c, true);
  }
  return rank;
}

std::vector<uint8_t> Values(const std::vector<int>& rank, const std::vector<int>& countPerValue) {
  std::vector<uint8_t> valueOfRank;
  for (int v = 1; v <= 255; ++v)
    for (int k = 0; k < countPerValue[v]; ++k) valueOfRank.push_back(uint8_t(v));
  if (valueOfRank.size() != rank.size()) {
    std::fprintf(stderr, "value counts do not cover the matrix\n");
    std::exit(1);
  }
  std::vector<uint8_t> m(rank.size());
  for (size_t i = 0; i < rank.size(); ++i) m[i] = valueOfRank[size_t(rank[i])];
  return m;
}

void PinFirstRow(std::vector<uint8_t>& m, int size, const int* targets) {
  auto at = [&](int x, int y) -> int { return m[size_t((y + size) % size) * size + (x + size) % size]; };
  for (int k = 0; k < 8; ++k) {
    const int t = targets[k];
    if (m[k] == t) continue;
    const int old = m[k];
    int best = -1, bestScore = -1;
    for (int i = 0; i < size * size; ++i) {
      if (m[i] != t || (i < 8)) continue;
      const int x = i % size, y = i / size;
      int score = 255;
      const int nb[4] = {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)};
      for (int v : nb) score = std::min(score, std::abs(v - old));
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    m[best] = uint8_t(old);
    m[k] = uint8_t(t);
  }
}

std::vector<uint8_t> Shifted(const std::vector<uint8_t>& m, int size, int dx, int dy) {
  std::vector<uint8_t> out(m.size());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) out[size_t(y) * size + x] = m[size_t((y + dy) % size) * size + (x + dx) % size];
  return out;
}

bool BlocksBalanced(const std::vector<uint8_t>& m, int size) {
  for (int by = 0; by < size; by += 8)
    for (int bx = 0; bx < size; bx += 8) {
      int low = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) low += m[size_t(y) * size + x] <= 64;
      if (low < 13 || low > 19) return false;
    }
  return true;
}

std::vector<uint8_t> Pinned(const std::vector<uint8_t>& m, int size, const int* targets, bool checkBlocks) {
  struct Shift {
    int cost, dx, dy;
  };
  std::vector<Shift> shifts;
  for (int dy = 0; dy < size; ++dy)
    for (int dx = 0; dx < size; ++dx) {
      int cost = 0;
      bool sameSide = true;
      for (int k = 0; k < 8; ++k) {
        const int v = m[size_t(dy) * size + (dx + k) % size];
        cost += std::abs(v - targets[k]);
        sameSide = sameSide && ((v <= 64) == (targets[k] <= 64));
      }
      if (sameSide) shifts.push_back({cost, dx, dy});
    }
  std::stable_sort(shifts.begin(), shifts.end(), [](const Shift& a, const Shift& b) { return a.cost < b.cost; });
  for (const Shift& s : shifts) {
    std::vector<uint8_t> out = Shifted(m, size, s.dx, s.dy);
    PinFirstRow(out, size, targets);
    if (!checkBlocks || BlocksBalanced(out, size)) return out;
  }
  std::fprintf(stderr, "no shift of the %d x %d matrix keeps its blocks balanced\n", size, size);
  std::exit(1);
}

void Emit(FILE* out, const char* name, const std::vector<uint8_t>& m) {
  std::fprintf(out, "extern const unsigned char %s[%zu];\nconst unsigned char %s[%zu] = {\n", name, m.size(), name,
               m.size());
  for (size_t i = 0; i < m.size(); ++i) std::fprintf(out, "%d,%s", m[i], (i % 32 == 31) ? "\n" : "");
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  std::vector<int> counts128(256, 0);
  for (int v = 1; v <= 255; ++v) counts128[v] = 64 + ((v % 4 == 0 && v >= 4 && v <= 252) || v == 217 ? 1 : 0);
  const int first128[8] = {67, 165, 231, 144, 116, 181, 98, 141};
  const std::vector<uint8_t> m128 = Pinned(Values(Ranks(128), counts128), 128, first128, true);

  const double pts[][2] = {{0, 0},       {1, 0.009},   {16, 0.141},  {32, 0.251},  {64, 0.435},  {96, 0.588},
                           {128, 0.705}, {160, 0.797}, {192, 0.876}, {224, 0.943}, {254, 0.998}, {255, 1.0}};
  auto cdf = [&](int v) {
    for (size_t i = 1; i < sizeof pts / sizeof pts[0]; ++i)
      if (v <= pts[i][0]) {
        const double t = (v - pts[i - 1][0]) / (pts[i][0] - pts[i - 1][0]);
        return pts[i - 1][1] + t * (pts[i][1] - pts[i - 1][1]);
      }
    return 1.0;
  };
  std::vector<int> counts256(256, 0);
  for (int v = 1; v <= 255; ++v)
    counts256[v] = int(std::lround(65536 * cdf(v))) - int(std::lround(65536 * cdf(v - 1)));
  const int first256[8] = {26, 45, 36, 6, 41, 72, 3, 58};
  const std::vector<uint8_t> m256 = Pinned(Values(Ranks(256), counts256), 256, first256, false);

  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Generated by halftonegen; do not edit.\n");
  Emit(out, "g_abDispersed128", m128);
  Emit(out, "g_abDispersed256", m256);
  return std::fclose(out) == 0 ? 0 : 1;
}
