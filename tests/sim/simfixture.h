#pragma once
// A kernel with the world's and the simulation's classes, a file manager reading from a folder of the test's own
// and "/sys/objanimmgr" (named by the script global OBJANIMMGR, as the game sets it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/filemgr.h"
#include "math/quaternion.h"
#include "math/types.h"
#include "sim/objanimmgr.h"
#include "sim/simclasses.h"
#include "support/qanwriter.h"
#include "support/scenefixture.h"
#include "support/tempdir.h"

namespace simtest {

class SimTest : public testsupport::SceneTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        sim::InstallSimClasses();
        SceneTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create cobjanimmgr /sys/objanimmgr");
        Ok("set OBJANIMMGR /sys/objanimmgr");
        manager = sim::GetObjAnimManager();
        ASSERT_NE(manager, nullptr);
    }

    void WriteQan(const std::string& file, const std::string& set, const std::vector<testsupport::QanWriterBlock>& b) {
        dir.Write(file, testsupport::WriteQan(set, b));
    }

    static void ExpectVec(const math::Vec3& got, const math::Vec3& want, float tolerance = 1e-4f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    // Equal as rotations: q and -q turn alike.
    static void ExpectRot(const math::Quat& got, const math::Quat& want, float tolerance = 1e-4f) {
        const float s = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(got.x * s, want.x, tolerance);
        EXPECT_NEAR(got.y * s, want.y, tolerance);
        EXPECT_NEAR(got.z * s, want.z, tolerance);
        EXPECT_NEAR(got.w * s, want.w, tolerance);
    }

    testsupport::TempDir dir;
    sim::CObjAnimManager2* manager = nullptr;
};

} // namespace simtest
