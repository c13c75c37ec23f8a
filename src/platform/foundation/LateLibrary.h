// A shared library the program calls into but loads with the first call rather than at start.
//
// Linked in, a library is mapped and relocated (with everything it brings) before main() runs,
// and every symbol lookup after that searches the longer list, whether or not the run ever uses
// it: WebKitGTK costs the window about 0.1 s, libcurl and its twenty-odd dependencies about 13 ms,
// for a first screen that needs neither. A loader file (one per library, x86_64 only) lists the
// library's functions the program calls and says KW_LATE_LIBRARY(LIST, "libfoo.so.N", "purpose"):
// each function is then defined by the program as a small trampoline that jumps through a slot.
// The first call of any of them loads the library (dlopen), looks every function up, fills the
// slots, and carries on into the real function; from then on each trampoline jumps straight there.
// A function missing from the list fails the link with an undefined reference, so it cannot be
// forgotten. The loader file is compiled with KW_LATE_LIBRARY_LOADER defined and sees only the
// library's headers' names, not its declarations.
#pragma once

#include <cstddef>
#include <mutex>

namespace kw {

struct LateFunction {
    const char* name;
    void** slot;
};

// Loads `library` once (for every slot), fills the slots, and returns what `slot` now holds. When
// the library or one of its functions is missing, says it cannot `purpose` and aborts: the call
// that got here has nowhere to go.
void* resolveLateFunction(const char* library, const char* purpose, const LateFunction* functions, std::size_t count,
                          std::once_flag& loaded, void** slot);

} // namespace kw

#if defined(KW_LATE_LIBRARY_LOADER) && defined(__x86_64__)

// Each name below is local to the loader's object file, so every loader may use the same ones.
#define KW_LATE_SLOT(name) __attribute__((used)) static void* kw_late_slot_##name __asm__("kw_late_slot_" #name) = nullptr;
#define KW_LATE_ENTRY(name) {#name, &kw_late_slot_##name},

// A trampoline jumps through its slot. While the slot is empty it hands the slot's address, in r11
// (a scratch register no call passes anything in), to the shared resolver, which keeps every
// register a call may pass arguments in (six integer, eight vector, and rax for variadic calls),
// has the library loaded and the slots filled, and jumps to the function as if it had been called
// directly.
#define KW_LATE_TRAMPOLINE(name)                                                                                                      \
    asm(".text\n"                                                                                                                     \
        ".globl " #name "\n"                                                                                                          \
        ".type " #name ", @function\n" #name ":\n"                                                                                    \
        "    movq kw_late_slot_" #name "(%rip), %r11\n"                                                                               \
        "    testq %r11, %r11\n"                                                                                                      \
        "    jz 1f\n"                                                                                                                 \
        "    jmp *%r11\n"                                                                                                             \
        "1:  leaq kw_late_slot_" #name "(%rip), %r11\n"                                                                               \
        "    jmp kw_late_resolve_common\n"                                                                                            \
        ".size " #name ", .-" #name "\n");

#define KW_LATE_LIBRARY(FUNCTIONS, library, purpose)                                                                                  \
    FUNCTIONS(KW_LATE_SLOT)                                                                                                           \
    static const ::kw::LateFunction kwLateFunctions[] = {FUNCTIONS(KW_LATE_ENTRY)};                                                   \
    __attribute__((used)) static void* kwLateResolve(void** slot) __asm__("kw_late_resolve");                                         \
    static void* kwLateResolve(void** slot)                                                                                           \
    {                                                                                                                                 \
        static std::once_flag loaded;                                                                                                 \
        return ::kw::resolveLateFunction(library, purpose, kwLateFunctions, sizeof kwLateFunctions / sizeof *kwLateFunctions,        \
                                         loaded, slot);                                                                               \
    }                                                                                                                                 \
    asm(".text\n"                                                                                                                     \
        ".type kw_late_resolve_common, @function\n"                                                                                   \
        "kw_late_resolve_common:\n"                                                                                                   \
        "    pushq %rbp\n"                                                                                                            \
        "    movq %rsp, %rbp\n"                                                                                                       \
        "    subq $192, %rsp\n"                                                                                                       \
        "    movq %rdi, 0(%rsp)\n"                                                                                                    \
        "    movq %rsi, 8(%rsp)\n"                                                                                                    \
        "    movq %rdx, 16(%rsp)\n"                                                                                                   \
        "    movq %rcx, 24(%rsp)\n"                                                                                                   \
        "    movq %r8, 32(%rsp)\n"                                                                                                    \
        "    movq %r9, 40(%rsp)\n"                                                                                                    \
        "    movq %rax, 48(%rsp)\n"                                                                                                   \
        "    movdqu %xmm0, 64(%rsp)\n"                                                                                                \
        "    movdqu %xmm1, 80(%rsp)\n"                                                                                                \
        "    movdqu %xmm2, 96(%rsp)\n"                                                                                                \
        "    movdqu %xmm3, 112(%rsp)\n"                                                                                               \
        "    movdqu %xmm4, 128(%rsp)\n"                                                                                               \
        "    movdqu %xmm5, 144(%rsp)\n"                                                                                               \
        "    movdqu %xmm6, 160(%rsp)\n"                                                                                               \
        "    movdqu %xmm7, 176(%rsp)\n"                                                                                               \
        "    movq %r11, %rdi\n"                                                                                                       \
        "    call kw_late_resolve\n"                                                                                                  \
        "    movq %rax, %r11\n"                                                                                                       \
        "    movq 0(%rsp), %rdi\n"                                                                                                    \
        "    movq 8(%rsp), %rsi\n"                                                                                                    \
        "    movq 16(%rsp), %rdx\n"                                                                                                   \
        "    movq 24(%rsp), %rcx\n"                                                                                                   \
        "    movq 32(%rsp), %r8\n"                                                                                                    \
        "    movq 40(%rsp), %r9\n"                                                                                                    \
        "    movq 48(%rsp), %rax\n"                                                                                                   \
        "    movdqu 64(%rsp), %xmm0\n"                                                                                                \
        "    movdqu 80(%rsp), %xmm1\n"                                                                                                \
        "    movdqu 96(%rsp), %xmm2\n"                                                                                                \
        "    movdqu 112(%rsp), %xmm3\n"                                                                                               \
        "    movdqu 128(%rsp), %xmm4\n"                                                                                               \
        "    movdqu 144(%rsp), %xmm5\n"                                                                                               \
        "    movdqu 160(%rsp), %xmm6\n"                                                                                               \
        "    movdqu 176(%rsp), %xmm7\n"                                                                                               \
        "    leave\n"                                                                                                                 \
        "    jmp *%r11\n"                                                                                                             \
        ".size kw_late_resolve_common, .-kw_late_resolve_common\n");                                                                  \
    FUNCTIONS(KW_LATE_TRAMPOLINE)

#endif
