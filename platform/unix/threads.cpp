// Threads, critical sections and events over pthreads.
#include "platform/threads.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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
  pthread_join(thread->handle, nullptr);
  unsigned r = thread->result;
  delete thread;
  return r;
}

void SysDetachThread(SysThread* thread) {
  // The record is read by the thread until it ends: keep it alive and let the
  // thread's storage go with the process.
  if (!thread) return;
  pthread_detach(thread->handle);
}

struct SysCriticalSection {
  std::recursive_mutex mutex;
};

SysCriticalSection* SysCreateCriticalSection() { return new SysCriticalSection; }
void SysDeleteCriticalSection(SysCriticalSection* s) { delete s; }
void SysEnterCriticalSection(SysCriticalSection* s) { s->mutex.lock(); }
void SysLeaveCriticalSection(SysCriticalSection* s) { s->mutex.unlock(); }

struct SysEvent {
  std::mutex mutex;
  std::condition_variable cv;
  bool manual;
  bool set;
};

SysEvent* SysCreateEvent(bool manualReset, bool initiallySet) {
  SysEvent* e = new SysEvent;
  e->manual = manualReset;
  e->set = initiallySet;
  return e;
}

void SysDeleteEvent(SysEvent* e) { delete e; }

void SysSetEvent(SysEvent* e) {
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->set = true;
  }
  if (e->manual) e->cv.notify_all(); else e->cv.notify_one();
}

void SysResetEvent(SysEvent* e) {
  std::lock_guard<std::mutex> lock(e->mutex);
  e->set = false;
}

int SysWaitEvent(SysEvent* e, int timeoutMs) {
  std::unique_lock<std::mutex> lock(e->mutex);
  if (timeoutMs < 0) {
    e->cv.wait(lock, [e] { return e->set; });
  } else if (!e->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [e] { return e->set; })) {
    return 0;
  }
  if (!e->manual) e->set = false;
  return 1;
}
