// The exit procedures, in a child process each (they run once a process):
// a halt runs them last registered first, a procedure registered again
// counting from its latest registration, and only once; after
// HaltByThrowing a halt throws its code and runs none of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/runtime/runtime.h"
#include "platform/testing/seams.h"

namespace {

int out = -1;  // the child's end of the pipe

void Say(char c) {
  ssize_t n = ::write(out, &c, 1);
  (void)n;
}
void A() {
  Say('A');
}
void B() {
  Say('B');
}
void C() {
  Say('C');
}

struct Child {
  int status = -1;
  std::string said;
};

// Runs body in a child process (which must end itself); what its exit
// procedures said, and how it ended.
template <typename Body>
Child RunChild(Body body) {
  int fds[2];
  Child child;
  if (::pipe(fds) != 0) return child;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    out = fds[1];
    body();
    _exit(100);  // the body did not end the process
  }
  ::close(fds[1]);
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) child.said.append(buf, n);
  ::close(fds[0]);
  ::waitpid(pid, &child.status, 0);
  return child;
}

TEST(ExitProcs, HaltRunsThemLastRegisteredFirstAndOnce) {
  // A stands for a procedure a parent process registered (the nameless
  // files' drop, say) and the child registers again after its own B.
  const Child c = RunChild([] {
    platform::AddExitProc(&A);
    platform::AddExitProc(&B);
    platform::AddExitProc(&A);
    platform::AddExitProc(&C);
    platform::AddExitProc(&C);
    platform::RunExitProcs();
    platform::Halt(7);
  });
  ASSERT_TRUE(WIFEXITED(c.status)) << c.status;
  EXPECT_EQ(WEXITSTATUS(c.status), 7);
  EXPECT_EQ(c.said, "CAB");
}

TEST(ExitProcs, AThrowingHaltRunsNone) {
  const Child c = RunChild([] {
    platform::AddExitProc(&A);
    platform::HaltByThrowing();
    try {
      platform::Halt(3);
    } catch (const platform::Halted& h) {
      Say(static_cast<char>('0' + h.code));
    }
    platform::RunExitProcs();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(c.status)) << c.status;
  EXPECT_EQ(WEXITSTATUS(c.status), 0);
  EXPECT_EQ(c.said, "3");
}

}  // namespace
