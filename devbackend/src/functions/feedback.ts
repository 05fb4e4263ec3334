// submit-feedback: the page's feedback form posts here without a session.
import { type BackendFunction, fnError, jsonObject } from './common.ts';

const categories = new Set(['bug', 'feature', 'question', 'other']);

export const submitFeedback: BackendFunction = async (ctx, req) => {
  const report = jsonObject(req);
  const message = typeof report.message === 'string' ? report.message.trim() : '';
  if (message === '') throw fnError(400, 'Please tell us what happened before sending.', 'MESSAGE_REQUIRED');
  if ([...message].length > 4000) throw fnError(400, 'That message is too long.', 'MESSAGE_TOO_LONG');
  if (typeof report.category !== 'string' || !categories.has(report.category)) throw fnError(400, 'Unknown category', 'INVALID_CATEGORY');
  if (report.email !== undefined && (typeof report.email !== 'string' || !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(report.email) || report.email.length > 254))
    throw fnError(400, 'That email address does not look right.', 'INVALID_EMAIL');
  // The form's hidden field stays empty for people; a filled one is dropped quietly.
  if (typeof report.website === 'string' && report.website !== '') return { body: { success: true } };
  await ctx.engine.query(`insert into private.feedback (report) values ($1::jsonb)`, [JSON.stringify(report)]);
  return { body: { success: true } };
};
