// The engine's hot math operations against GLM doing the same work on the same data. GLM is column-major with
// column vectors, so one block of sixteen floats means the same transform to both: the engine's Mat4Multiply
// (out, a, b) = b * a in rows is GLM's a * b in columns.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

namespace {

// Operations in one timed iteration, and the length of every input and output array. At sixteen
// floats a matrix, 256 of them take 256 * 64 = 16 KiB, so a larger count also changes how much of
// the cache each benchmark touches.
constexpr int kCount = 256;

// Index i holds the same values for both libraries: ga[i] mirrors a[i], gqa[i] mirrors qa[i],
// gp[i] mirrors p[i]. A change to one side must be made to its twin, or the two benchmarks no
// longer do the same work.
struct Inputs {
    std::array<math::Mat4, kCount> a, b;
    std::array<glm::mat4, kCount> ga, gb;
    std::array<math::Quat, kCount> qa, qb;
    std::array<glm::quat, kCount> gqa, gqb;
    std::array<float, kCount> t;
    std::array<math::Vec3, kCount> p;
    std::array<glm::vec3, kCount> gp;

    // The fixed seed gives each run the same data. All draws come from one generator, so adding or
    // moving one shifts every value drawn after it.
    Inputs() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> unit(-1, 1);
        for (int i = 0; i < kCount; ++i) {
            for (auto* m : {&a[i], &b[i]}) {
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        // Off the diagonal the elements lie in -1 to 1, on it in 2 to 4. The
                        // heavier diagonal makes a nearly singular matrix unlikely, which matters
                        // to the inverse benchmarks.
                        m->m[r][c] = unit(rng) + (r == c ? 3.0f : 0.0f);
                    }
                }
            }
            // make_mat4 copies the sixteen floats in memory order, so the engine's row r becomes
            // GLM's column r and nothing is transposed.
            ga[i] = glm::make_mat4(&a[i].m[0][0]);
            gb[i] = glm::make_mat4(&b[i].m[0][0]);
            for (auto* q : {&qa[i], &qb[i]}) {
                *q = math::Quat{unit(rng), unit(rng), unit(rng), unit(rng)};
                // Normalised in place, before the GLM copies are taken, so both slerps start from
                // identical unit quaternions.
                math::QuatNormalize(*q, *q);
            }
            // GLM's constructor takes w first, hence the order here.
            gqa[i] = glm::quat(qa[i].w, qa[i].x, qa[i].y, qa[i].z);
            gqb[i] = glm::quat(qb[i].w, qb[i].x, qb[i].y, qb[i].z);
            // Moves the draw from -1..1 to a blend factor in 0..1: -1 gives 0, 0 gives 0.5, 0.5
            // gives 0.75.
            t[i] = (unit(rng) + 1) / 2;
            p[i] = math::Vec3{unit(rng) * 100, unit(rng) * 100, unit(rng) * 100};
            gp[i] = glm::vec3(p[i].x, p[i].y, p[i].z);
        }
    }
};

// Built on the first call and shared read-only afterwards. Each benchmark calls this before its
// loop, so the building is never timed.
const Inputs& Data() {
    static const Inputs inputs;
    return inputs;
}

// Counts single operations, so the items per second are per operation while the reported time is
// for a batch of 256. It is called after the loop, when the iteration count is final.
void Finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Mat4Multiply_Varno(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<math::Mat4, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            math::Mat4Multiply(out[i], in.a[i], in.b[i]);
        }
        // Lets the address of the results escape, and the clobber then makes the compiler treat
        // them as read. Without the pair it could drop the stores, and the work behind them, since
        // nothing else uses out.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Mat4Multiply_Glm(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<glm::mat4, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = in.ga[i] * in.gb[i];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Mat4Inverse_Varno(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<math::Mat4, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The return value is consumed as well as the matrix, so the work that produces it
            // can't be optimised away.
            benchmark::DoNotOptimize(math::Mat4Inverse(out[i], in.a[i]));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Mat4Inverse_Glm(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<glm::mat4, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = glm::inverse(in.ga[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void QuatSlerp_Varno(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<math::Quat, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            math::QuatSlerp(out[i], in.qa[i], in.qb[i], in.t[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void QuatSlerp_Glm(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<glm::quat, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = glm::slerp(in.gqa[i], in.gqb[i], in.t[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

// The engine's blend always renormalises its result; glm::slerp does not. This is GLM doing that same work.
void QuatSlerp_GlmRenormalised(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<glm::quat, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The difference from QuatSlerp_Glm is the cost of the normalisation alone.
            out[i] = glm::normalize(glm::slerp(in.gqa[i], in.gqb[i], in.t[i]));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Vec3TransformPoint_Varno(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<math::Vec3, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            math::Vec3MulMat4(out[i], in.a[i], in.p[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void Vec3TransformPoint_Glm(benchmark::State& state) {
    const Inputs& in = Data();
    std::array<glm::vec3, kCount> out;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // With w = 1 the matrix's fourth column, the engine's row 3, is added as the
            // translation. Narrowing to vec3 drops the resulting w without dividing by it.
            out[i] = glm::vec3(in.ga[i] * glm::vec4(in.gp[i], 1.0f));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state);
}

} // namespace

// Benchmarks run in the order registered by default, which puts the engine's and GLM's results for
// an operation next to each other.
BENCHMARK(Mat4Multiply_Varno);
BENCHMARK(Mat4Multiply_Glm);
BENCHMARK(Mat4Inverse_Varno);
BENCHMARK(Mat4Inverse_Glm);
BENCHMARK(QuatSlerp_Varno);
BENCHMARK(QuatSlerp_Glm);
BENCHMARK(QuatSlerp_GlmRenormalised);
BENCHMARK(Vec3TransformPoint_Varno);
BENCHMARK(Vec3TransformPoint_Glm);
