#include <engine/scene/Task.h>
#include <engine/scene/World.h>
#include <support/TestSupport.h>

#include <string>
#include <vector>

namespace orvex {

namespace {
class Runner : public Component {
    ORVEX_COMPONENT_NOCLONE(Runner)
public:
    std::vector<std::string> log;
    bool flag = false;
    Signal signal;

    Task Steps() {
        log.push_back("start");
        co_await NextFrame{};
        log.push_back("frame " + std::to_string(Time::frameCount()));
        co_await WaitSeconds{0.5};
        log.push_back("waited " + std::to_string(Time::frameCount()));
        auto flagSet = [this] { return flag; };
        co_await WaitUntil{flagSet};
        log.push_back("flag " + std::to_string(Time::frameCount()));
        co_await signal;
        log.push_back("signal");
        co_await Child();
        log.push_back("child done");
    }
    Task Child() {
        co_await EndOfFrame{};
        log.push_back("child end of frame");
    }
};

struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

class Cancellable : public Component {
    ORVEX_COMPONENT_NOCLONE(Cancellable)
public:
    bool* destroyed = nullptr;
    int* steps = nullptr;
    Task Loop() {
        Guard g{destroyed};
        while (true) {
            ++*steps;
            co_await NextFrame{};
        }
    }
    // Destroys its own node from inside the coroutine, then keeps going until it yields.
    Task SelfDestruct() {
        co_await NextFrame{};
        GetWorld()->Destroy(GetNode());
        ++*steps;
        co_await NextFrame{};
        ++*steps; // never reached: the task was cancelled with its component
    }
};
} // namespace

class TaskTest : public test::WorldFixture {};

TEST_F(TaskTest, WaitUntilWithAPredicateOwningMemory) {
    auto* r = world().CreateNode("R")->AddComponent<Runner>();
    auto flag = std::make_shared<bool>(false);
    int resumed = 0;
    auto body = [](std::shared_ptr<bool> f, int* n) -> Task {
        auto set = [f] { return *f; };
        co_await WaitUntil{set}; // suspends
        ++*n;
        co_await WaitUntil{set}; // already true: no suspension
        ++*n;
    };
    r->StartTask(body(flag, &resumed));
    StepFrames(2);
    EXPECT_EQ(resumed, 0);
    *flag = true;
    StepFrames(1);
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(flag.use_count(),
              2); // ours and the finished coroutine's parameter: no copy leaked or lost
    world().Destroy(r->GetNode());
    EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(TaskTest, StartsEagerlyAndResumesAtFramePoints) {
    auto* r = world().CreateNode("R")->AddComponent<Runner>();
    r->StartTask(r->Steps());
    EXPECT_EQ(r->log, std::vector<std::string>{"start"});
    StepFrames(1);
    EXPECT_EQ(r->log.back(), "frame 1");
    StepFrames(29);
    EXPECT_EQ(r->log.back(), "frame 1"); // 0.5 s at 60 fps is 30 frames
    StepFrames(1);
    EXPECT_EQ(r->log.back(), "waited 31");
    StepFrames(3);
    r->flag = true;
    StepFrames(1);
    EXPECT_EQ(r->log.back(), "flag 35");
    r->signal.Set();
    EXPECT_EQ(r->log.back(), "flag 35"); // resumed at the next task point, not inside Set
    StepFrames(1);
    EXPECT_EQ(r->log.back(), "child done");
    EXPECT_EQ(r->log[r->log.size() - 2], "child end of frame");
    EXPECT_EQ(r->RunningTaskCount(), 0u);
}

TEST_F(TaskTest, DestroyingTheOwnerCancelsAndFreesTheCoroutine) {
    bool destroyed = false;
    int steps = 0;
    Node* n = world().CreateNode("C");
    auto* c = n->AddComponent<Cancellable>();
    c->destroyed = &destroyed;
    c->steps = &steps;
    c->StartTask(c->Loop());
    StepFrames(3);
    EXPECT_EQ(steps, 4);
    world().Destroy(n);
    EXPECT_TRUE(destroyed);
    StepFrames(3);
    EXPECT_EQ(steps, 4);
}

TEST_F(TaskTest, ACoroutineMayDestroyItsOwnOwner) {
    int steps = 0;
    bool destroyed = false;
    Node* n = world().CreateNode("C");
    auto* c = n->AddComponent<Cancellable>();
    c->steps = &steps;
    c->destroyed = &destroyed;
    c->StartTask(c->SelfDestruct());
    StepFrames(4);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(world().Roots().size(), 0u);
}

} // namespace orvex
