// How the shell's latency benchmarks report a series of times: its count, median, 99th
// percentile, fastest and slowest, in milliseconds, on one line.

export function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

export function summary(name, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const ms = (t) => `${t.toFixed(2)} ms`;
  console.log(`${name}: ${times.length} times, median ${ms(percentile(sorted, 50))}, ` +
    `99th percentile ${ms(percentile(sorted, 99))}, fastest ${ms(sorted[0])}, slowest ${ms(sorted.at(-1))}`);
}
