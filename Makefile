# make run       : install missing system packages, build, start Carvelle
# make test      : install missing system packages, build, run every test
# make test-asan : every test built with AddressSanitizer and UBSan (build-asan)
# make test-tsan : every test built with ThreadSanitizer (build-tsan)
# make fuzz      : a short libFuzzer run of the document fuzzer (build-fuzz, clang)
# make fuzz-layout: the same for the layout fuzzer (layout files, --on lists)
# make install   : build, then install into PREFIX (default /usr/local)
# make package   : build a Debian package (build/carvelle_*.deb) with CPack
# make translations : refresh translations/*.ts from the sources (lupdate)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run install package translations test test-asan test-tsan fuzz fuzz-layout fuzz-build fuzz-seeds clean format

all: build

deps:
	@./tools/install-deps.sh packages.txt

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting Carvelle under xvfb-run"; \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/carvelle; \
	else \
	  $(BUILD_DIR)/carvelle; \
	fi

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	@cd $(BUILD_DIR) && cpack -G DEB

translations: configure
	@cmake --build $(BUILD_DIR) --target update_translations

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Sanitizer builds: the system's gcc and MuPDF as installed (uninstrumented),
# -O1 to keep them quick, no benchmarks. The options go to the tests through
# the environment; suppressions name only code inside system libraries.
SAN_DIR := $(CURDIR)/tools/sanitizers
SAN_CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCARVELLE_BENCH=OFF
UBSAN_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SAN_DIR)/ubsan.supp
# use_unaligned: MuPDF's display lists keep pointers (to their default colour
# spaces, fonts and images) inside a packed command stream, 4-byte aligned;
# the leak checker must look there too, or a live display list looks leaked.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp:print_suppressions=0:use_unaligned=1 $(UBSAN_ENV)
# die_after_fork=0: a test forks the multi-threaded test process to end a
# child in the middle of a save, and the child starts a thread of its own.
TSAN_ENV := TSAN_OPTIONS=suppressions=$(SAN_DIR)/tsan.supp:second_deadlock_stack=1:halt_on_error=1:die_after_fork=0

test-asan: deps
	@cmake -S . -B build-asan $(SAN_CMAKE_FLAGS) -DCARVELLE_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B build-tsan $(SAN_CMAKE_FLAGS) -DCARVELLE_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS)

# The document fuzzer, built with clang. New inputs go to build-fuzz/corpus
# (fuzz/corpus holds the committed seeds and stays read-only); a crashing
# input is written to build-fuzz/artifacts/ and fails the target. Once fixed,
# the input goes to tests/pdf/data/, where test_pdf_hostile_input replays it.
FUZZ_TIME ?= 60
FUZZ_FLAGS ?= -max_total_time=$(FUZZ_TIME) -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
fuzz-build: deps
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCARVELLE_FUZZ=ON $(SAN_CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	@mkdir -p build-fuzz/corpus build-fuzz/artifacts
	@$(UBSAN_ENV) ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp \
	  build-fuzz/fuzz/carvelle_document_fuzzer $(FUZZ_FLAGS) -dict=fuzz/pdf.dict \
	  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus fuzz/corpus

# The layout fuzzer: layout files and --on page lists (seeds in
# fuzz/corpus-layout; the first byte picks which, see fuzz/exercise_layout.h).
fuzz-layout: fuzz-build
	@mkdir -p build-fuzz/corpus-layout build-fuzz/artifacts
	@$(UBSAN_ENV) ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(SAN_DIR)/lsan.supp \
	  build-fuzz/fuzz/carvelle_layout_fuzzer $(FUZZ_FLAGS) \
	  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus-layout fuzz/corpus-layout

# Rewrites the committed seed corpus with the project's own fixture writer.
fuzz-seeds: fuzz-build
	@rm -f fuzz/corpus/*.pdf
	@build-fuzz/fuzz/carvelle_fuzz_seeds fuzz/corpus

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
