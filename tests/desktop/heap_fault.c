/* Frees one heap block twice, for the real-window tests' check that Wine's heap checking
   (WINEDEBUG=warn+heap) reports a fault where the runner looks for one. */
#include <windows.h>

int main(void) {
  HANDLE heap = GetProcessHeap();
  void* block = HeapAlloc(heap, 0, 24);
  HeapFree(heap, 0, block);
  HeapFree(heap, 0, block);
  return 0;
}
