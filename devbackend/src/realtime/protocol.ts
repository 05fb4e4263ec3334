// The websocket message forms of the realtime client library: protocol
// 1.0.0 sends JSON objects, 2.0.0 sends JSON arrays
// [join_ref, ref, topic, event, payload] and packs broadcasts from the client
// into binary frames.

export type Version = '1.0.0' | '2.0.0';

export interface Message {
  joinRef: string | null;
  ref: string | null;
  topic: string;
  event: string;
  payload: any;
}

const userBroadcastPush = 3;
const jsonEncoding = 1;

export function decode(data: Buffer | string, binary: boolean, version: Version): Message | undefined {
  if (binary) return decodeBroadcastPush(Buffer.isBuffer(data) ? data : Buffer.from(data));
  const parsed = JSON.parse(data.toString());
  if (version === '2.0.0') {
    if (!Array.isArray(parsed) || parsed.length !== 5) return undefined;
    const [joinRef, ref, topic, event, payload] = parsed;
    return { joinRef, ref, topic, event, payload };
  }
  if (typeof parsed !== 'object' || parsed === null) return undefined;
  return { joinRef: parsed.join_ref ?? null, ref: parsed.ref ?? null, topic: parsed.topic, event: parsed.event, payload: parsed.payload };
}

// kind, join ref, ref, topic, event and metadata lengths, encoding, the
// texts, then the payload.
function decodeBroadcastPush(buf: Buffer): Message | undefined {
  if (buf.length < 7 || buf[0] !== userBroadcastPush) return undefined;
  const lengths = [buf[1], buf[2], buf[3], buf[4], buf[5]];
  const encoding = buf[6];
  let offset = 7;
  const texts = lengths.map((n) => {
    const t = buf.subarray(offset, offset + n).toString('utf8');
    offset += n;
    return t;
  });
  const [joinRef, ref, topic, userEvent, meta] = texts;
  const raw = buf.subarray(offset);
  const payload: Record<string, unknown> = {
    type: 'broadcast',
    event: userEvent,
    payload: encoding === jsonEncoding ? JSON.parse(raw.toString('utf8') || 'null') : raw.toString('base64'),
  };
  if (meta) Object.assign(payload, JSON.parse(meta));
  return { joinRef: joinRef || null, ref: ref || null, topic, event: 'broadcast', payload };
}

export function encode(m: Message, version: Version): string {
  if (version === '2.0.0') return JSON.stringify([m.joinRef, m.ref, m.topic, m.event, m.payload]);
  return JSON.stringify({ join_ref: m.joinRef, ref: m.ref, topic: m.topic, event: m.event, payload: m.payload });
}
