// SPDX-License-Identifier: MIT
/* Walks a Windows installer or uninstaller (NSIS) through its pages as a
 * user does who takes every default: on each page it waits until the page has
 * settled and its default button (Next, I Agree, Install, Uninstall, Finish,
 * Close) is enabled, writes the texts of every control on the page to the log
 * and a picture of the window to OUTDIR\pageN.bmp, and presses that button.
 * It ends after the page whose button is Finish or Close, once the window has
 * gone. Run under Wine with a (virtual) display.
 *
 * Usage: nsis_walk.exe OUTDIR TITLE PROGRAM
 *   OUTDIR   where the log (pages.txt) and the pictures go (must exist)
 *   TITLE    the start of the window's title, as "Kresl5 1.0.0 Setup"
 *   PROGRAM  the installer or uninstaller to start, without arguments
 * Exit status 0 when the last page was reached, 1 otherwise. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#define TEXT_MAX 65536

static const wchar_t* title_prefix;
static HWND found_window;

static BOOL CALLBACK find_top(HWND w, LPARAM unused) {
    (void)unused;
    wchar_t title[512], cls[64];
    if (!IsWindowVisible(w)) return TRUE;
    if (!GetClassNameW(w, cls, 64) || wcscmp(cls, L"#32770") != 0) return TRUE;
    if (!GetWindowTextW(w, title, 512)) return TRUE;
    if (wcsncmp(title, title_prefix, wcslen(title_prefix)) != 0) return TRUE;
    found_window = w;
    return FALSE;
}

static HWND installer_window(void) {
    found_window = NULL;
    EnumWindows(find_top, 0);
    return found_window;
}

/* The page's texts, one control a line: its class and its text (WM_GETTEXT,
 * which the system carries across processes). */
struct texts {
    char* buf;
    size_t len, cap;
};

static void append(struct texts* t, const char* s) {
    size_t n = strlen(s);
    if (t->len + n + 1 > t->cap) return;
    memcpy(t->buf + t->len, s, n + 1);
    t->len += n;
}

static wchar_t wide[TEXT_MAX];
static char utf8[TEXT_MAX * 3];

static BOOL CALLBACK collect(HWND w, LPARAM param) {
    struct texts* t = (struct texts*)param;
    wchar_t cls[64];
    DWORD_PTR got = 0;
    if (!IsWindowVisible(w)) return TRUE;
    GetClassNameW(w, cls, 64);
    wide[0] = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXT, TEXT_MAX, (LPARAM)wide, SMTO_ABORTIFHUNG, 2000, &got))
        got = 0;
    wide[got < TEXT_MAX ? got : TEXT_MAX - 1] = 0;
    if (wide[0] == 0) return TRUE;
    WideCharToMultiByte(CP_UTF8, 0, cls, -1, utf8, sizeof utf8, NULL, NULL);
    append(t, utf8);
    append(t, IsWindowEnabled(w) ? ": " : " (disabled): ");
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL);
    append(t, utf8);
    append(t, "\n");
    return TRUE;
}

static void page_texts(HWND w, struct texts* t) {
    t->len = 0;
    t->buf[0] = 0;
    EnumChildWindows(w, collect, (LPARAM)t);
}

/* A picture of the window as the screen shows it, as a 24-bit BMP file;
 * returns the number of different colours in it (0 when it failed). */
static int save_picture(HWND w, const wchar_t* path) {
    RECT r;
    if (!GetWindowRect(w, &r)) return 0;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER info = {0};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    DWORD stride = ((DWORD)width * 3 + 3) & ~3u, size = stride * (DWORD)height;
    unsigned char* pixels = HeapAlloc(GetProcessHeap(), 0, size);
    int colours = 0;
    if (pixels &&
        GetDIBits(mem, bmp, 0, (UINT)height, pixels, (BITMAPINFO*)&info, DIB_RGB_COLORS)) {
        BITMAPFILEHEADER file = {0};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info;
        file.bfSize = file.bfOffBits + size;
        FILE* f = _wfopen(path, L"wb");
        if (f) {
            fwrite(&file, sizeof file, 1, f);
            fwrite(&info, sizeof info, 1, f);
            fwrite(pixels, 1, size, f);
            fclose(f);
            /* Up to 64 different colours counted: a blank picture has one. */
            DWORD seen[64];
            for (DWORD y = 0; y < (DWORD)height && colours < 64; ++y)
                for (DWORD x = 0; x < (DWORD)width && colours < 64; ++x) {
                    const unsigned char* p = pixels + y * stride + x * 3;
                    DWORD c = p[0] | (p[1] << 8) | ((DWORD)p[2] << 16);
                    int known = 0;
                    for (int i = 0; i < colours; ++i) known |= seen[i] == c;
                    if (!known) seen[colours++] = c;
                }
        }
    }
    if (pixels) HeapFree(GetProcessHeap(), 0, pixels);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return colours;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        fwprintf(stderr, L"usage: nsis_walk.exe OUTDIR TITLE PROGRAM\n");
        return 2;
    }
    const wchar_t* outdir = argv[1];
    title_prefix = argv[2];
    wchar_t path[MAX_PATH + 64];
    swprintf(path, MAX_PATH + 64, L"%ls\\pages.txt", outdir);
    FILE* log = _wfopen(path, L"wb");
    if (!log) return 2;

    wchar_t command[MAX_PATH + 8];
    swprintf(command, MAX_PATH + 8, L"\"%ls\"", argv[3]);
    STARTUPINFOW si = {0};
    PROCESS_INFORMATION pi;
    si.cb = sizeof si;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(log, "cannot start the program\n");
        fclose(log);
        return 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    static char previous[TEXT_MAX * 4], current[TEXT_MAX * 4];
    struct texts t = {current, 0, sizeof current};
    int page = 0, stable = 0, last = 0;
    previous[0] = 0;
    /* Polls every 200 ms for up to three minutes. */
    for (int tick = 0; tick < 900; ++tick) {
        Sleep(200);
        HWND w = installer_window();
        if (!w) {
            if (last) {
                fprintf(log, "=== end\n");
                fclose(log);
                return 0;
            }
            continue;
        }
        if (last) continue;
        HWND next = GetDlgItem(w, 1);
        page_texts(w, &t);
        if (strcmp(current, previous) != 0) {
            strcpy(previous, current);
            stable = 0;
            continue;
        }
        /* Settled: the same texts for a second and the button enabled. */
        if (++stable < 5 || !next || !IsWindowEnabled(next) || !IsWindowVisible(next)) continue;
        wchar_t button[64] = L"";
        GetWindowTextW(next, button, 64);
        ++page;
        swprintf(path, MAX_PATH + 64, L"%ls\\page%d.bmp", outdir, page);
        SetForegroundWindow(w);
        Sleep(300);
        int colours = save_picture(w, path);
        fprintf(log, "=== page %d (picture page%d.bmp, %d%s colours)\n%s", page, page, colours,
                colours >= 64 ? "+" : "", current);
        fflush(log);
        last = wcscmp(button, L"&Finish") == 0 || wcscmp(button, L"&Close") == 0 ||
               wcscmp(button, L"Finish") == 0 || wcscmp(button, L"Close") == 0;
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), (LPARAM)next);
        previous[0] = 0;
        stable = 0;
    }
    fprintf(log, "=== timed out after page %d\n", page);
    fclose(log);
    return 1;
}
