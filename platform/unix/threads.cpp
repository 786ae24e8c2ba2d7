// Threads, critical sections and events over pthreads.
#include "platform/threads.h"

#include <pthread.h>

#include <mutex>

// Runs each thread from a heap record that ThreadEntry fills with the function's result and
// SysJoinThread reads, then deletes; a started thread must therefore be joined exactly once.
// Critical sections are recursive mutexes behind an opaque pointer.
struct SysThread {
  pthread_t handle;
  SysThreadFunction function;
  void* argument;
  unsigned result;
};

static void* ThreadEntry(void* p) {
  SysThread* t = (SysThread*)p;
  t->result = t->function(t->argument);
  return nullptr;
}

SysThread* SysStartThread(SysThreadFunction function, void* argument, size_t stackSize) {
  SysThread* t = new SysThread{};
  t->function = function;
  t->argument = argument;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize < (size_t)PTHREAD_STACK_MIN) stackSize = PTHREAD_STACK_MIN;
  // Sanitizers need more stack than the program's own frames: keep at least 1 MB.
  if (stackSize < (1u << 20)) stackSize = 1u << 20;
  pthread_attr_setstacksize(&attr, stackSize);
  int rc = pthread_create(&t->handle, &attr, ThreadEntry, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

unsigned SysJoinThread(SysThread* thread) {
  if (!thread) return 0;
  // The thread's write to result is complete and visible only after the join.
  pthread_join(thread->handle, nullptr);
  unsigned r = thread->result;
  delete thread;
  return r;
}

struct SysCriticalSection {
  // The owning thread may enter again and must then leave as many times as it entered.
  std::recursive_mutex mutex;
};

SysCriticalSection* SysCreateCriticalSection() { return new SysCriticalSection; }
void SysDeleteCriticalSection(SysCriticalSection* s) { delete s; }
void SysEnterCriticalSection(SysCriticalSection* s) { s->mutex.lock(); }
void SysLeaveCriticalSection(SysCriticalSection* s) { s->mutex.unlock(); }
