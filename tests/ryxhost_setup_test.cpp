// The set-up's look-up of another element's branch current by name: in any order of the
// elements, without regard to case, between two elements that read each other, and the errors
// that name the element asking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/device.h"
#include "library/group_wiring.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

// An element that adds a branch of its own (unless `branchless`), before or after it reads the
// branch of the element named `reads` (if any).
class Reader : public Device {
public:
    Reader(const std::string& name, std::string reads, bool branch_first = true, bool branchless = false)
        : Device(name), reads_(std::move(reads)), branch_first_(branch_first), branchless_(branchless) {}
    void setup(Setup& s) override {
        if (branch_first_ && !branchless_) br_ = s.new_branch(name());
        if (!reads_.empty()) read_ = s.branch_of(reads_);
        if (!branch_first_ && !branchless_) br_ = s.new_branch(name());
    }
    void load(const LoadContext&) override {}
    int branch() const override { return br_; }
    int read() const { return read_; }

private:
    std::string reads_;
    bool branch_first_, branchless_;
    int br_ = -1, read_ = -1;
};

struct Laid {
    std::vector<std::unique_ptr<Device>> devices;
    SparsePattern pattern;
    std::vector<std::string> names;
    std::vector<bool> is_node;

    Reader& at(size_t k) const { return static_cast<Reader&>(*devices[k]); }
    // Sets every device up, finding names as the circuit does, without regard to case.
    void set_up() {
        Setup s(pattern, names, is_node, devices, [this](const std::string& name) {
            for (size_t k = 0; k < devices.size(); ++k)
                if (lower(devices[k]->name()) == lower(name)) return static_cast<int>(k);
            return -1;
        });
        s.all();
    }
};

TEST(SetupBranchLookUp, FindsTheBranchInAnyOrderAndCase) {
    Laid l;
    l.devices.push_back(std::make_unique<Reader>("F1", "vs"));    // reads a later element
    l.devices.push_back(std::make_unique<Reader>("VS", ""));
    l.devices.push_back(std::make_unique<Reader>("F2", "Vs"));    // reads an earlier one
    l.devices.push_back(std::make_unique<Reader>("H1", "H2"));    // two that read each other
    l.devices.push_back(std::make_unique<Reader>("H2", "h1"));
    l.set_up();
    ASSERT_EQ(l.names.size(), 5u);  // each branch added once
    EXPECT_EQ(l.at(0).read(), l.at(1).branch());
    EXPECT_EQ(l.at(2).read(), l.at(1).branch());
    EXPECT_EQ(l.at(3).read(), l.at(4).branch());
    EXPECT_EQ(l.at(4).read(), l.at(3).branch());
    for (size_t k = 0; k < l.names.size(); ++k) EXPECT_EQ(l.names[static_cast<size_t>(l.at(k).branch())], l.devices[k]->name());
}

TEST(SetupBranchLookUp, NamesTheElementThatAsks) {
    const struct {
        const char* first_reads;
        bool second_has_branch;
        bool branch_first;
        const char* says;
    } cases[] = {
        {"VX", true, true, "A: no element VX in the circuit"},
        {"B", false, true, "A: B has no branch current"},
        {"B", true, false, "B and A each read the other's current before either has a branch"},
    };
    for (const auto& c : cases) {
        Laid l;
        l.devices.push_back(std::make_unique<Reader>("A", c.first_reads, c.branch_first));
        l.devices.push_back(std::make_unique<Reader>("B", "A", c.branch_first, !c.second_has_branch));
        try {
            l.set_up();
            ADD_FAILURE() << c.says << ": no error";
        } catch (const WiringError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
