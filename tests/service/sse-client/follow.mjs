// Follows a push stream of `wrenfold serve` with the stock EventSource client, as a device
// does, and reports on standard output, one line each:
//   connect N last-event-id=ID|none   the client's Nth request for the stream
//   open | error                      the stream began | ended or failed
//   push ID TITLE                     a push arrived
// A reconnection waits for a fresh ID token on standard input ("token T"); "quit" ends it.
//
//   node follow.mjs URL TOPIC ID_TOKEN
import {EventSource} from 'eventsource';
import {createInterface} from 'node:readline';

const [url, topic, firstToken] = process.argv.slice(2);
const tokens = [];
let tokenWaiter = null;

function nextToken() {
  if (tokens.length > 0) return Promise.resolve(tokens.shift());
  return new Promise((resolve) => {
    tokenWaiter = resolve;
  });
}

let attempts = 0;
const source = new EventSource(
  `${url}/v1/push/stream?topic=${encodeURIComponent(topic)}&auth=${encodeURIComponent(firstToken)}`,
  {
    fetch: async (input, init) => {
      attempts += 1;
      const target = new URL(input);
      if (attempts > 1) target.searchParams.set('auth', await nextToken());
      const lastEventId = new Headers(init.headers).get('Last-Event-ID');
      console.log(`connect ${attempts} last-event-id=${lastEventId ?? 'none'}`);
      return fetch(target, init);
    },
  },
);
source.addEventListener('open', () => console.log('open'));
source.addEventListener('error', () => console.log('error'));
source.addEventListener('push', (event) => console.log(`push ${event.lastEventId} ${JSON.parse(event.data).title}`));

const input = createInterface({input: process.stdin});
input.on('line', (line) => {
  if (line.startsWith('token ')) {
    const token = line.slice('token '.length);
    if (tokenWaiter) {
      const waiter = tokenWaiter;
      tokenWaiter = null;
      waiter(token);
    } else {
      tokens.push(token);
    }
  } else if (line === 'quit') {
    source.close();
    process.exit(0);
  }
});
input.on('close', () => {
  source.close();
  process.exit(0);
});
