/*
 * Drives a cvar object through script commands: a new variable is void, the first setter fixes its
 * type, and a setter of another type then fails and leaves the stored value as it was.
 */
#include <gtest/gtest.h>

#include "support/kernelfixture.h"

namespace {

class Var : public testsupport::KernelTest {};

TEST_F(Var, FirstSetterFixesTheType) {
    Ok("create cvar /v");
    EXPECT_EQ(Ok("/v.gettype"), "void");
    EXPECT_EQ(Err("/v.geti"), "TCLScript: type mismatch: var type is \"void\"");
    Ok("/v.seti 5");
    EXPECT_EQ(Ok("/v.geti"), "5");
    EXPECT_EQ(Ok("/v.gettype"), "int");
    EXPECT_EQ(Err("/v.setf 1.5"), "TCLScript: type mismatch: var type is \"int\"");
    EXPECT_EQ(Ok("/v.geti"), "5");
}

TEST_F(Var, EachTypeRoundTrips) {
    struct Case {
        const char* set;
        const char* get;
        const char* value;
        const char* type;
    } cases[] = {
        {"setb", "getb", "1", "bool"},
        {"setf", "getf", "0.25", "float"},
        {"seto", "geto", "123456", "object"},
        {"sets", "gets", "two words", "string"},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.type;
        Ok("create cvar " + path);
        // Braces group the value into one script word, so the space in "two words" does not split
        // it into two arguments.
        Ok(path + "." + c.set + " {" + c.value + "}");
        EXPECT_EQ(Ok(path + "." + c.get), c.value) << c.type;
        EXPECT_EQ(Ok(path + ".gettype"), c.type);
    }
    // A second set of the same type is accepted and replaces the value.
    Ok("/string.sets again");
    EXPECT_EQ(Ok("/string.gets"), "again");
}

} // namespace
